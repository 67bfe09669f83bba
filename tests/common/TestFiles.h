#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fm {

// A file's bytes as they are on disc; "<missing>" when it cannot be read, so
// a failed comparison says why.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace fm
