#include "base/SaveFile.h"

#include "base/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fm {

void writeFileAtomically(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        file.cancelWriting();
        throw FileError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
    };
    // Unbuffered: a write the disc cuts short returns the count written without
    // a reason, and a buffered retry of the rest would only queue it. Writing
    // the rest straight away meets the file system's own reason (disc full,
    // file too large).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(file.errorString());
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 n = file.write(content.constData() + done, content.size() - done);
        if (n <= 0)
            fail(file.errorString());
        done += n;
    }
    if (!file.commit())
        fail(file.errorString());
}

bool writeNewFile(const QString &path, const QByteArray &content)
{
    QFile placeholder(path);
    if (!placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // A link (even a dangling one) counts as there: the exclusive create
        // does not follow it. A folder in the way is no file of that name.
        const QFileInfo there(path);
        const bool folder = there.isDir() && !there.isSymLink();
        if (!folder && (there.exists() || there.isSymLink()))
            return false;
        throw FileError(QStringLiteral("Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(path),
                                 folder ? QStringLiteral("a folder of that name is in the way")
                                        : placeholder.errorString()));
    }
    placeholder.close();
    try {
        writeFileAtomically(path, content);
    } catch (const FileError &) {
        // The name goes back: nothing of this run is left behind.
        QFile::remove(path);
        throw;
    }
    return true;
}

} // namespace fm
