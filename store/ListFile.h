#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <memory>

namespace fm {

class ReportList;
struct ReportEntry;

// The list's date-time text: the regional short date, a blank and the regional
// long time; the blank and the time are left out at exactly 00:00:00.
// Two deliberate narrowings of the locale's own patterns: a two-digit year is
// written with four digits (read back, "26" would be 1926), and the time zone
// name is left out (it depends on the season and does not read back).
QString listDateFormat(const QLocale &locale = QLocale());
QString listTimeFormat(const QLocale &locale = QLocale());
QString listDateTimeText(const QDateTime &value, const QLocale &locale = QLocale());
// The same conversion backwards; also reads a two-digit year (as 1950-2049).
// An invalid QDateTime when the text is not a date-time of this form.
QDateTime listDateTimeFromText(const QString &text, const QLocale &locale = QLocale());

// Reads list date-times fast: the patterns are compiled once, and the local
// time offset is looked up once per day (the value then carries that fixed
// offset; its date() and time() are the wall-clock values that were read).
// Patterns with letters it does not know go through QLocale's own parser.
class ListDateTimeReader
{
public:
    explicit ListDateTimeReader(const QLocale &locale = QLocale());
    ~ListDateTimeReader();
    ListDateTimeReader(const ListDateTimeReader &) = delete;
    ListDateTimeReader &operator=(const ListDateTimeReader &) = delete;

    // An invalid QDateTime when the text is not a date-time of the list's form.
    // A character the code page lacks, written as 0x1A, matches any non-ASCII one.
    QDateTime read(const QString &text);
    // The stamp column's text (listStampText), as local wall-clock time.
    QDateTime readStamp(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The list file's last column, after the table's fields: each entry's local
// date-time with its UTC offset in ISO 8601 ("2026-12-16T14:09:05+02:00"),
// the same under every locale. A list written under one locale then loads
// under any other; a program that does not know the column ignores it and
// reads cDateTime, which stays in the regional form.
inline constexpr char kListStampColumn[] = "cDateTimeISO";
QString listStampText(const QDateTime &value);
// No list date-time is longer; a longer value is cut.
inline constexpr qsizetype kLongestListDateTime = 128;

// The list file's text: the header line and one line per entry, TAB separated,
// every line ended by CR LF, in the code page.
QByteArray listFileContent(const ReportList &table);
QByteArray listFileContent(const QList<QByteArray> &entryLines);
// The header line and the lines of entries as the file carries them (no line
// end). Equal lines are the same entry as far as the file can tell.
QByteArray listFileHeader();
QList<QByteArray> listEntryLines(const QList<ReportEntry> &entries);

// Writes the list file atomically (a temporary file beside it, then a rename),
// so a failure leaves the old file whole. Throws FileError with the file
// system's message.
void saveListFile(const ReportList &table, const QString &path);

// Reads a list file into the table. A file without any line leaves the table as
// it was. Otherwise the table is opened empty and filled; the header maps names
// to fields by name (any order, any letter case; unknown names are ignored).
// Dates come from the stamp column; without one, from cDateTime in the current
// locale's form or, when that does not read them, in the form of the locale
// that reads most of them. An entry whose date no locale reads is kept with
// the text as read (shown and written back unchanged). A line with more
// values than the header ends the load with a FileError (the entries read
// before that line stay); a date value too long to be one is cut and the load
// then ends with a FileError after every line is read.
// An unreadable file throws FileError and leaves the table as it was.
void loadListFile(ReportList &table, const QString &path);
// The same on content already read (tests, benchmarks).
void loadListContent(ReportList &table, const QByteArray &content, const QString &name);

} // namespace fm
