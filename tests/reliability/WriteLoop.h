#pragma once

// What the write-loop child writes, generation by generation, so that the
// test can tell every whole state of the files from a torn one.
//
// Generation g saves the report "r<g % 5>.txt" with reportLines(g) and then
// enters it into the report list (an entry of the same name is replaced), so
// from generation 5 on the list holds five entries, generations g-4..g in
// order, each dated when(g).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace writeloop {

constexpr int kEntries = 5;

inline QDateTime when(int g)
{
    return QDateTime(QDate(2024, 3, 4), QTime(9, 0), QTimeZone::systemTimeZone()).addSecs(g);
}

inline QString caption(int g)
{
    return QStringLiteral("r%1.txt").arg(g % kEntries);
}

// From about 10 KB to 200 KB, so that a write takes a while.
inline QList<QByteArray> reportLines(int g)
{
    const int n = 250 + int((qint64(g) * 7919) % 5000);
    QList<QByteArray> lines;
    lines.reserve(n + 2);
    lines << "generation " + QByteArray::number(g);
    for (int i = 0; i < n; ++i)
        lines << "Z " + QByteArray::number(g) + " line " + QByteArray::number(i) +
                     "   TOTAL  12.50";
    lines << "end " + QByteArray::number(g);
    return lines;
}

} // namespace writeloop
