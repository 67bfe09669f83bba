#pragma once

#include <QByteArray>
#include <QString>

namespace fm {

// Writes bytes to a file atomically (a temporary file beside it, then a
// rename): a failure part-way leaves the old file whole. Throws FileError
// "Cannot write <path>: <the file system's reason>".
void writeFileAtomically(const QString &path, const QByteArray &content);

} // namespace fm
