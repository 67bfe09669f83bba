/*
 * Builds a made-up report in memory: a heading, one block of tax and total lines for each closure,
 * then the grand total and an end line. Three small helpers shape the text: one writes amounts,
 * one pads a label and its value to the line width, and both kinds end in the one that cuts and
 * encodes. The figures come from a generator with a fixed seed, so the same arguments give the
 * same report in each run.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringEncoder>

namespace fm {

// A fiscal-memory report as a register prints it: 24-character lines in the
// Greek code page, one block per daily closure. For the demo and the benchmarks.
inline QList<QByteArray> SampleReportLines(int closures, int firstZ = 1,
                                           QDate firstDay = QDate(2024, 1, 2))
{
    QStringEncoder cp1253("windows-1253");
    // The cut comes before the encoding, so it counts characters and not bytes.
    const auto line = [&](const QString &text) { return QByteArray(cp1253.encode(text.left(24))); };
    // For amounts of zero or more: 1234567 cents give "12345", a dot goes in at position 2, and
    // the result is "12.345,67".
    const auto money = [](qint64 cents) {
        QString s = QString::number(cents / 100);
        // Going from right to left keeps the positions still to come valid. Stopping above 0
        // avoids a leading dot on "123".
        for (int i = s.size() - 3; i > 0; i -= 3)
            s.insert(i, QLatin1Char('.'));
        return s + QLatin1Char(',') +
               QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    const auto pair = [&](const QString &label, const QString &value) {
        // At least one blank stays between the two; a pair that is too long then loses its end in
        // line().
        return line(label +
                    QString(qMax(1, 24 - int(label.size()) - int(value.size())), QLatin1Char(' ')) +
                    value);
    };

    QList<QByteArray> lines;
    lines.append(line(QStringLiteral("  ΦΟΡΟΛΟΓΙΚΗ ΜΝΗΜΗ")));
    lines.append(line(QStringLiteral("   ΑΝΑΛΥΤΙΚΗ ΑΝΑΦΟΡΑ")));
    lines.append(line(QStringLiteral("Z %1 - %2")
                          .arg(firstZ, 4, 10, QLatin1Char('0'))
                          .arg(firstZ + closures - 1, 4, 10, QLatin1Char('0'))));
    lines.append(line(QString(24, QLatin1Char('-'))));
    quint32 seed = 12345;
    const auto rnd = [&seed](int mod) {
        // Unsigned overflow wraps by definition. The low bits of such a generator repeat quickly,
        // hence the shift before the remainder.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(mod));
    };
    qint64 grand = 0;
    for (int i = 0; i < closures; ++i) {
        // One day is skipped after every six closures: i = 5 falls 5 days after the first, i = 6
        // falls 7 days after it.
        const QDate day = firstDay.addDays(i + i / 6);
        lines.append(pair(QStringLiteral("Z:%1").arg(firstZ + i, 4, 10, QLatin1Char('0')),
                          day.toString(QStringLiteral("dd/MM/yyyy"))));
        const qint64 a = 20000 + rnd(400000), b = 5000 + rnd(150000), c = rnd(60000);
        lines.append(pair(QStringLiteral("ΦΠΑ Α 24%"), money(a)));
        lines.append(pair(QStringLiteral("ΦΠΑ Β 13%"), money(b)));
        lines.append(pair(QStringLiteral("ΦΠΑ Γ  6%"), money(c)));
        // The amounts include their tax, so the share is rate / (100 + rate): 12400 cents at 24%
        // hold 2400. Each division drops its fraction.
        lines.append(
            pair(QStringLiteral("ΦΟΡΟΣ"), money(a * 24 / 124 + b * 13 / 113 + c * 6 / 106)));
        lines.append(pair(QStringLiteral("ΣΥΝΟΛΟ"), money(a + b + c)));
        lines.append(pair(QStringLiteral("ΑΠΟΔΕΙΞΕΙΣ"), QString::number(40 + rnd(300))));
        lines.append(QByteArray());
        grand += a + b + c;
    }
    lines.append(line(QString(24, QLatin1Char('='))));
    lines.append(pair(QStringLiteral("ΓΕΝ. ΣΥΝΟΛΟ"), money(grand)));
    lines.append(line(QStringLiteral("  ΤΕΛΟΣ ΑΝΑΦΟΡΑΣ")));
    return lines;
}

} // namespace fm
