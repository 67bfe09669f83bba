/*
 * Keeps the report list as tab-separated text under a header line and defines the date and time
 * texts that go with it. Saving builds the complete content in memory before the file is written;
 * loading reads the complete file, then matches columns by their header names. Dates use the
 * default QLocale's patterns in both directions, so a file has to be read under formats that fit
 * those it was written with.
 */
#include "ListFile.h"

#include "CodePage.h"
#include "FileError.h"
#include "ReportList.h"
#include "ReportText.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace fm {

namespace {

// Rewrites the letter runs of a date/time pattern; quoted literal text stays.
template <typename Map>
QString mapPattern(const QString &pattern, Map map)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end + 1;
            out += pattern.mid(i, stop - i);
            i = stop;
            continue;
        }
        // A whole run is one token, so yyyy reaches map once and never as two yy.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        out += c.isLetter() ? map(c, int(run), pattern.mid(i, run)) : pattern.mid(i, run);
        i += run;
    }
    return out;
}

QString withTwoDigitYear(const QString &dateFormat)
{
    return mapPattern(dateFormat, [](QChar c, int run, const QString &token) {
        return c == QLatin1Char('y') && run == 4 ? QStringLiteral("yy") : token;
    });
}

} // namespace

// Spells the year out so the century is kept: dd.MM.yy becomes dd.MM.yyyy, while yyyy passes
// unchanged.
QString ListDateFormat(const QLocale &locale)
{
    return mapPattern(locale.dateFormat(QLocale::ShortFormat),
                      [](QChar c, int run, const QString &token) {
                          return c == QLatin1Char('y') && run <= 2 ? QStringLiteral("yyyy") : token;
                      });
}

// The long format can carry the time zone, which is dropped: "HH:mm:ss t" turns into "HH:mm:ss "
// and simplified() takes away the blank left behind.
QString ListTimeFormat(const QLocale &locale)
{
    QString f = mapPattern(locale.timeFormat(QLocale::LongFormat),
                           [](QChar c, int, const QString &token) {
                               return c == QLatin1Char('t') ? QString() : token;
                           });
    return f.simplified();
}

// Midnight stands for a date without a time and is left out; ListDateTimeFromText() reads such a
// text back as 0:00.
QString ListDateTimeText(const QDateTime &value, const QLocale &locale)
{
    if (!value.isValid())
        return {};
    QString text = locale.toString(value.date(), ListDateFormat(locale));
    if (value.time().msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + locale.toString(value.time(), ListTimeFormat(locale));
    return text;
}

QDateTime ListDateTimeFromText(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QString dateFormat = ListDateFormat(locale);
    const QString timeFormat = ListTimeFormat(locale);
    // The long year is tried first, with a time and then without. Under dd/MM/yyyy, 05/03/24 is
    // left to the short pattern, reads as 1924 and becomes 2024, while a year 96 stays 1996.
    const QString shortYear = withTwoDigitYear(dateFormat);
    for (const QString &df : {dateFormat, shortYear}) {
        QDateTime value = locale.toDateTime(t, df + QLatin1Char(' ') + timeFormat);
        if (!value.isValid()) {
            const QDate date = locale.toDate(t, df);
            if (date.isValid())
                value = QDateTime(date, QTime(0, 0));
        }
        if (!value.isValid())
            continue;
        // Two-digit years read as 1900-1999; a saved report is never that old.
        if (df == shortYear && value.date().year() < 1950)
            value = value.addYears(100);
        return value;
    }
    return {};
}

// The values of a row are written in a fixed order that has to match the field numbers the header
// loop runs through; a new or moved field needs a change here too.
QByteArray ListFileContent(const ReportList &table)
{
    QStringEncoder encode(CodePage::name().constData());
    const QLocale locale;
    const QString dateFormat = ListDateFormat(locale);
    const QString timeFormat = ListTimeFormat(locale);

    QByteArray out;
    out.reserve(64 + table.count() * 96);
    for (int f = 0; f < ReportFieldCount; ++f) {
        if (f > 0)
            out.append('\t');
        out.append(ReportList::fieldName(f).toLatin1());
    }
    out.append("\r\n");
    for (const ReportEntry &e : table.entries()) {
        if (e.cDateTime.isValid()) {
            QString when = locale.toString(e.cDateTime.date(), dateFormat);
            if (e.cDateTime.time().msecsSinceStartOfDay() != 0)
                when += QLatin1Char(' ') + locale.toString(e.cDateTime.time(), timeFormat);
            out.append(encode.isValid() ? QByteArray(encode.encode(when)) : when.toLatin1());
        }
        // The tab is written even after an empty date, so the later values keep their columns.
        out.append('\t');
        out.append(e.Caption);
        out.append('\t');
        out.append(e.FileName);
        out.append('\t');
        out.append(e.sType);
        out.append("\r\n");
    }
    return out;
}

void SaveListFile(const ReportList &table, const QString &path)
{
    WriteFileAtomically(path, ListFileContent(table));
}

// Content without lines leaves the table as it is. A bad line ends the reading: the rows before it
// still go into the table, then FileError is thrown, so a caller that catches it has a shortened
// list.
void LoadListContent(ReportList &table, const QByteArray &content, const QString &name)
{
    const QList<QByteArray> lines = SplitTextLines(content);
    if (lines.isEmpty())
        return;

    QList<int> columns; // field of each header column, -1 when ignored
    for (const QByteArray &n : lines.first().split('\t'))
        columns.append(ReportList::fieldByName(CodePage::decode(n)));

    const QLocale locale;
    QList<ReportEntry> rows;
    rows.reserve(lines.size() - 1);
    QString error;
    for (qsizetype i = 1; i < lines.size() && error.isEmpty(); ++i) {
        const QList<QByteArray> values = lines.at(i).split('\t');
        // Fewer values than names are allowed and leave the remaining fields at their defaults; a
        // surplus value has no column to look up.
        if (values.size() > columns.size()) {
            error = QStringLiteral("%1, line %2: more values than the header names.")
                        .arg(name)
                        .arg(i + 1);
            break;
        }
        ReportEntry e;
        for (qsizetype n = 0; n < values.size(); ++n) {
            const int field = columns.at(n);
            const QByteArray &v = values.at(n);
            // An empty value is skipped before the date test, so a missing date is no error.
            if (field < 0 || v.isEmpty())
                continue;
            if (field == cDateTime) {
                e.cDateTime = ListDateTimeFromText(CodePage::decode(v), locale);
                if (!e.cDateTime.isValid()) {
                    error = QStringLiteral("%1, line %2: '%3' is not a valid date and time.")
                                .arg(name)
                                .arg(i + 1)
                                .arg(CodePage::decode(v));
                    // Leaves only the inner loop; the error text then keeps the half-filled entry
                    // out of rows and ends the outer loop.
                    break;
                }
            } else {
                e.setBytes(field, ReportList::storedBytes(field, v));
            }
        }
        if (error.isEmpty())
            rows.append(std::move(e));
    }
    table.open();
    table.setEntries(std::move(rows));
    if (!error.isEmpty())
        throw FileError(error);
}

void LoadListFile(ReportList &table, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray content = file.readAll();
    // readAll() returns what it got even after a failure, so the error state is asked before the
    // table is touched.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    LoadListContent(table, content, QDir::toNativeSeparators(path));
}

} // namespace fm
