/*
 * Converts report files to lists of byte lines and back, keeping no state between calls. Reading
 * fetches the whole file first and then cuts it at the line ends; writing joins the lines in
 * memory and hands over the finished bytes in one piece. Lone CR or LF ends are accepted on
 * reading but become CR LF when the lines are written again.
 */
#include "store/ReportText.h"

#include "base/FileError.h"
#include "base/SaveFile.h"

#include <QDir>
#include <QFile>

namespace fm {

QList<QByteArray> splitTextLines(const QByteArray &content)
{
    QList<QByteArray> lines;
    const char *data = content.constData();
    const qsizetype size = content.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(QByteArray(data + start, i - start));
        // CR LF is one end: without this skip "a\r\nb" would give "a", "", "b".
        if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // After a closing line end start equals size, so "a\r\n" gives one line, not a second empty
    // one.
    if (start < size)
        lines.append(QByteArray(data + start, size - start));
    return lines;
}

QString reportTextPath(const QString &path)
{
    return path.contains(QLatin1Char('.')) ? path : path + QStringLiteral(".txt");
}

QByteArray reportTextContent(const QList<QByteArray> &lines)
{
    qsizetype total = 0;
    for (const QByteArray &line : lines)
        total += line.size() + 2;
    QByteArray out;
    out.reserve(total);
    for (const QByteArray &line : lines) {
        out.append(line);
        out.append("\r\n", 2);
    }
    return out;
}

void writeReportText(const QString &path, const QList<QByteArray> &lines)
{
    writeFileAtomically(path, reportTextContent(lines));
}

QByteArray readWholeFile(const QString &path)
{
    // A FIFO or a device (a link planted in a shared folder) would block or
    // never end; no report comes near the limit.
    constexpr qint64 kMaxReportBytes = 256 * 1024 * 1024;
    const ReadFile regular = readRegularFile(path, kMaxReportBytes, Links::Follow);
    if (regular.exists)
        return regular.content;
    // Missing: the system's own words for it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray content = file.readAll();
    // readAll() returns just the bytes it got, so only error() tells a failed read from a short or
    // empty file.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    return content;
}

QList<QByteArray> readReportText(const QString &path)
{
    QList<QByteArray> lines = splitTextLines(readWholeFile(path));
    // A file holding only CR LF gives this same single empty line.
    if (lines.isEmpty())
        lines.append(QByteArray());
    return lines;
}

} // namespace fm
