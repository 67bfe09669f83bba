#pragma once

#include <QByteArray>
#include <QString>

namespace fm {

// Writes bytes to a file atomically (a temporary file beside it, then a
// rename): a failure part-way leaves the old file whole. Throws FileError
// "Cannot write <path>: <the file system's reason>".
void writeFileAtomically(const QString &path, const QByteArray &content);

// Writes a file that must not be there yet. The name is taken first by an
// exclusive create (of two programs only one gets it), then the content goes
// in atomically. False, with nothing changed, when anything of that name is
// there already. Throws FileError as writeFileAtomically does.
bool writeNewFile(const QString &path, const QByteArray &content);

} // namespace fm
