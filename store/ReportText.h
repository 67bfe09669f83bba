#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace fm {

// Report text files: one line per grid row, every line (the last included)
// ended by CR LF. Lines are the register's bytes, never re-encoded.

// Splits 8-bit text into lines: a line ends at CR LF, a lone CR or a lone LF;
// a last line without an end still counts. Empty content gives no lines.
QList<QByteArray> splitTextLines(const QByteArray &content);

// The path a report is saved under: ".txt" is appended when the path holds no
// "." anywhere (folder names included).
QString reportTextPath(const QString &path);

QByteArray reportTextContent(const QList<QByteArray> &lines);

// Writes the lines to exactly this path, atomically: a failure part-way leaves
// the old file whole. Throws FileError with the file system's message.
void writeReportText(const QString &path, const QList<QByteArray> &lines);

// Reads a report file: its lines, and one empty line for an empty file.
// Throws FileError with the file system's message.
QList<QByteArray> readReportText(const QString &path);

// The whole file, a regular one of sane size (a FIFO or a device is refused
// at once). Throws FileError naming the file, with the file system's message.
QByteArray readWholeFile(const QString &path);

} // namespace fm
