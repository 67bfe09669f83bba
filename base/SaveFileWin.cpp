#include "base/SaveFile.h"

#include "base/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fm {

namespace {
[[noreturn]] void fail(const char *verb, const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Cannot %1 %2: %3")
                        .arg(QLatin1String(verb), QDir::toNativeSeparators(path), reason));
}

// Links and junctions are refused as on other systems; Windows lets only
// an administrator make them by default, and has no FIFOs in a folder.
void refuseOddFile(const char *verb, const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        fail(verb, path, QStringLiteral("it is a symbolic link, which is not followed here"));
    if (info.exists() && !info.isFile())
        fail(verb, path, QStringLiteral("it is not a regular file"));
}

void writeThrough(QFileDevice &file, const QString &path, const QByteArray &content)
{
    // Unbuffered: a write the disc cuts short returns the count written without
    // a reason, and a buffered retry of the rest would only queue it. Writing
    // the rest straight away meets the file system's own reason (disc full,
    // file too large).
    qint64 done = 0;
    while (done < content.size()) {
        const qint64 n = file.write(content.constData() + done, content.size() - done);
        if (n <= 0)
            fail("write", path, file.errorString());
        done += n;
    }
}
} // namespace

void writeFileAtomically(const QString &path, const QByteArray &content)
{
    refuseOddFile("write", path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail("write", path, file.errorString());
    try {
        writeThrough(file, path, content);
    } catch (const FileError &) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        fail("write", path, file.errorString());
}

bool writeNewFileAtomically(const QString &path, const QByteArray &content, uint limit)
{
    // Permissions are the folder's (inherited access lists): the limit has no
    // counterpart here.
    Q_UNUSED(limit);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (QFileInfo::exists(path))
            return false;
        fail("write", path, file.errorString());
    }
    try {
        writeThrough(file, path, content);
    } catch (const FileError &) {
        file.close();
        file.remove();
        throw;
    }
    return true;
}

ReadFile readRegularFile(const QString &path, qint64 maxBytes, Links links)
{
    ReadFile out;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return out;
    if (links == Links::Refuse && (info.isSymLink() || info.isJunction()))
        fail("open", path, QStringLiteral("it is a symbolic link, which is not followed here"));
    if (!info.isFile())
        fail("open", path, QStringLiteral("it is not a regular file"));
    if (info.size() > maxBytes)
        fail("open", path,
             QStringLiteral("it is larger (%1 bytes) than such a file can be (%2 bytes)")
                 .arg(info.size())
                 .arg(maxBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("open", path, file.errorString());
    out.exists = true;
    out.content = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail("read", path, file.errorString());
    if (out.content.size() > maxBytes)
        fail("read", path,
             QStringLiteral("it grew larger than such a file can be (%1 bytes)").arg(maxBytes));
    return out;
}

QString foreignLinkReason(const QString &folder)
{
    // Links need an administrator (or developer mode) on Windows; no owner
    // rule like the kernel's applies.
    Q_UNUSED(folder);
    return QString();
}

QString oddFileReason(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        return QStringLiteral("it is a symbolic link, which is not followed here");
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (info.size() > maxBytes)
        return QStringLiteral("it is larger (%1 bytes) than such a file can be (%2 bytes)")
            .arg(info.size())
            .arg(maxBytes);
    return QString();
}

} // namespace fm
