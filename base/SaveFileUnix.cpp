/*
 * Writes and reads whole files through Unix descriptors, refusing links and odd files where the
 * rules demand it. Both writers take one path: openPlace opens the folder, makeTemporary creates a
 * randomly named file in it, writeAll fills that and forces it to disc, and only then does a
 * rename (which replaces) or a hard link (which does not) give it the real name. Steps after
 * openPlace work relative to its descriptor, not the path. Failures leave through fail as a
 * FileError, with errno saved before any cleanup that could change it.
 */
#include "base/SaveFile.h"

#include "base/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

QString foreignLinkReason(const QString &folder)
{
    // A trailing slash would make lstat follow the link and describe the folder behind it, so
    // "data/" is reduced to "data" first.
    const QString cleaned = QDir::cleanPath(folder);
    struct stat link;
    // A folder that is missing or cannot be examined also gives the empty answer; for a writer,
    // the open in openPlace then reports the system's reason.
    if (::lstat(QFile::encodeName(cleaned).constData(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        link.st_uid == ::geteuid())
        return QString();
    struct stat parent;
    const QString above = QFileInfo(cleaned).path();
    // The owner of the surrounding folder is accepted as maker of the link, for example root in a
    // folder root owns. If the parent cannot be examined, the link counts as foreign.
    if (::stat(QFile::encodeName(above).constData(), &parent) == 0 && parent.st_uid == link.st_uid)
        return QString();
    return QStringLiteral("it is a symbolic link that another user made, which is not followed");
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const char *verb, const QString &path, const QString &reason)
{
    throw FileError(QStringLiteral("Cannot %1 %2: %3")
                        .arg(QLatin1String(verb), QDir::toNativeSeparators(path), reason));
}

QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link, which is not followed here");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a FIFO, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// A descriptor closed on every way out.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The file's folder, opened, so that the checks, the temporary file and the
// rename all happen in that one folder even if its path changes meanwhile.
struct Place
{
    Fd dir;
    QByteArray name;
};

Place openPlace(const QString &path)
{
    const QFileInfo info(path);
    Place p;
    p.name = QFile::encodeName(info.fileName());
    if (p.name.isEmpty() || p.name == "." || p.name == "..")
        fail("write", path, QStringLiteral("it names no file"));
    const QString planted = foreignLinkReason(info.path());
    if (!planted.isEmpty())
        fail("write", path,
             QStringLiteral("its folder %1: %2")
                 .arg(QDir::toNativeSeparators(info.path()), planted));
    p.dir.fd =
        ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p.dir.fd < 0)
        fail("write", path, systemReason(errno));
    return p;
}

// A new file of a random name beside the target, made exclusively (never a
// link or a file that was there).
QByteArray makeTemporary(const Place &place, const QString &path, mode_t mode, Fd *out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = place.name + '.' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                                ".tmp";
        out->fd = ::openat(place.dir.fd, name.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (out->fd >= 0)
            return name;
        // Only a taken name is worth another random one; a missing permission would fail the same
        // way on every attempt.
        if (errno != EEXIST)
            fail("write", path, systemReason(errno));
    }
    fail("write", path, QStringLiteral("no temporary file could be made beside it"));
}

void writeAll(int fd, const QByteArray &content, const QString &path, const Place &place,
              const QByteArray &temporary)
{
    // write may accept only part: if it takes 4096 of 10000 bytes, the next turn offers the
    // remaining 5904 from offset 4096. A call interrupted by a signal is simply repeated.
    qint64 done = 0;
    int error = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A count of zero sets no errno, so it is reported as a full disc; retrying could loop
            // for ever.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    // Some write errors surface only here, and the data must reach the disc before the caller
    // gives it the real name, or a crash could leave that name with incomplete content.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(place.dir.fd, temporary.constData(), 0);
        fail("write", path, systemReason(error));
    }
}

QString replaceRefusal(int error, const struct stat &old)
{
    // A folder with the sticky bit (mode 1777) lets nobody replace another
    // user's file; the system's "Operation not permitted" would not say so.
    if ((error == EPERM || error == EACCES) && old.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user, and this folder lets only its "
                              "owner replace it");
    return systemReason(error);
}
} // namespace

void writeFileAtomically(const QString &path, const QByteArray &content)
{
    const Place place = openPlace(path);
    struct stat old;
    bool existed = false;
    // A link is examined itself, not its target, so the S_ISREG test refuses it. The empty
    // placeholder made by writeNewFile counts as an existing file, and its permissions carry over.
    if (::fstatat(place.dir.fd, place.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(old.st_mode))
            fail("write", path, kindOf(old.st_mode));
        existed = true;
    } else if (errno != ENOENT) {
        fail("write", path, systemReason(errno));
    }

    Fd file;
    // A new file gets the usual permissions (the umask applies); a replaced
    // one keeps its own, never more.
    const mode_t mode = existed ? (old.st_mode & 0777) : 0666;
    // The umask cuts the mode given at creation but not the one given to fchmod: with umask 022,
    // an old 0664 passed here would shrink to 0644. Until fchmod sets the kept mode, 0600 keeps
    // other users out.
    const QByteArray temporary = makeTemporary(place, path, existed ? 0600 : mode, &file);
    if (existed && ::fchmod(file.fd, mode) != 0) {
        const int error = errno;
        ::unlinkat(place.dir.fd, temporary.constData(), 0);
        fail("write", path, systemReason(error));
    }
    writeAll(file.fd, content, path, place, temporary);
    // Both names lie in one folder, so the rename swaps the file in a single step. A link put
    // there since the check is itself replaced, not followed.
    if (::renameat(place.dir.fd, temporary.constData(), place.dir.fd, place.name.constData()) !=
        0) {
        const int error = errno;
        ::unlinkat(place.dir.fd, temporary.constData(), 0);
        fail("write", path, existed ? replaceRefusal(error, old) : systemReason(error));
    }
}

bool writeNewFileAtomically(const QString &path, const QByteArray &content, uint limit)
{
    const Place place = openPlace(path);
    struct stat there;
    if (::fstatat(place.dir.fd, place.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    Fd file;
    // Execute bits are dropped and the umask may take more away: a limit of 0750 gives at most
    // 0640.
    const QByteArray temporary = makeTemporary(place, path, mode_t(limit & 0666), &file);
    writeAll(file.fd, content, path, place, temporary);
    // A hard link fails where the name is taken, whatever took it meanwhile.
    const int linked =
        ::linkat(place.dir.fd, temporary.constData(), place.dir.fd, place.name.constData(), 0);
    // Meaningful only when linkat failed. The temporary name goes in either case; after success
    // the content lives on under the real name.
    const int error = errno;
    ::unlinkat(place.dir.fd, temporary.constData(), 0);
    if (linked == 0)
        return true;
    if (error == EEXIST)
        return false;
    fail("write", path, systemReason(error));
}

ReadFile readRegularFile(const QString &path, qint64 maxBytes, Links links)
{
    ReadFile out;
    // Non-blocking: opening a FIFO would otherwise wait for a writer for ever.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd file;
    file.fd = ::open(QFile::encodeName(path).constData(), flags);
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return out;
        struct stat st;
        if (error == ELOOP && ::lstat(QFile::encodeName(path).constData(), &st) == 0)
            fail("open", path, kindOf(st.st_mode));
        fail("open", path, systemReason(error));
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        fail("open", path, systemReason(errno));
    if (!S_ISREG(st.st_mode))
        fail("open", path, kindOf(st.st_mode));
    if (st.st_size > maxBytes)
        fail("open", path,
             QStringLiteral("it is larger (%1 bytes) than such a file can be (%2 bytes)")
                 .arg(qint64(st.st_size))
                 .arg(maxBytes));
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    out.exists = true;
    out.permissions = uint(st.st_mode & 0777);
    // It may grow while it is read: never past the limit.
    out.content.resize(qsizetype(st.st_size));
    qint64 done = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, only a read of 0 does, so room for
        // 4096 more bytes is added. An unchanged 10-byte file fills its 10 bytes, gets a buffer of
        // 4106, reads 0 and is cut back to 10.
        if (done == out.content.size()) {
            if (done > maxBytes)
                fail("read", path,
                     QStringLiteral("it grew larger than such a file can be (%1 bytes)")
                         .arg(maxBytes));
            out.content.resize(done + 4096);
        }
        const ssize_t n =
            ::read(file.fd, out.content.data() + done, size_t(out.content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read", path, systemReason(errno));
        if (n == 0)
            break;
        done += n;
    }
    out.content.truncate(done);
    return out;
}

QString oddFileReason(const QString &path, qint64 maxBytes)
{
    struct stat st;
    // A name that cannot be examined, for whatever reason, counts as nothing there.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (!S_ISREG(st.st_mode))
        return kindOf(st.st_mode);
    if (st.st_size > maxBytes)
        return QStringLiteral("it is larger (%1 bytes) than such a file can be (%2 bytes)")
            .arg(qint64(st.st_size))
            .arg(maxBytes);
    return QString();
}

} // namespace fm
