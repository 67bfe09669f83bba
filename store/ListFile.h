#pragma once

// The file's dates are list date-times; whoever reads or writes it uses both.
#include "store/ListDateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace fm {

class ReportList;
struct ReportEntry;

// The list file's last column, after the table's fields: each entry's local
// date-time with its UTC offset in ISO 8601 ("2026-12-16T14:09:05+02:00"),
// the same under every locale. A list written under one locale then loads
// under any other; a program that does not know the column ignores it and
// reads cDateTime, which stays in the regional form.
inline constexpr char kListStampColumn[] = "cDateTimeISO";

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
// the text as read (shown and written back unchanged). Of a line with more
// values than the header, those the header names are read; a date value too
// long to be one is cut. Either ends the load with a FileError naming the
// first such line, after every line is read (every entry stays).
// An unreadable file throws FileError and leaves the table as it was.
void loadListFile(ReportList &table, const QString &path);
// The same on content already read (tests, benchmarks).
void loadListContent(ReportList &table, const QByteArray &content, const QString &name);

} // namespace fm
