#include "base/SaveFile.h"

#include "base/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fm {

bool writeNewFile(const QString &path, const QByteArray &content)
{
    // Not even the placeholder goes through a folder another user linked.
    const QString folder = QFileInfo(path).path();
    const QString planted = foreignLinkReason(folder);
    if (!planted.isEmpty())
        throw FileError(
            QStringLiteral("Cannot write %1: its folder %2: %3")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder), planted));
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
