#pragma once

#include <QByteArray>
#include <QString>

namespace fm {

// Files in a folder other users may write (a program folder shared by several
// users): nothing is written through a symbolic link, nothing is written into
// a file that is already there (a new file is made beside it and renamed over
// it), and what is read is a regular file of bounded size. The failures throw
// FileError "Cannot write <path>: <reason>" or "Cannot open <path>: <reason>"
// ("Cannot read" when reading fails part-way), the reason the file system's
// or one of these rules'.

// Writes bytes to a file atomically (a temporary file beside it, then a
// rename): a failure part-way leaves the old file whole. The new file keeps
// the old one's permissions. A symbolic link or anything but a regular file
// of that name is refused and left alone.
void writeFileAtomically(const QString &path, const QByteArray &content);

// Writes a file that must not be there yet. The name is taken first by an
// exclusive create (of two programs only one gets it), then the content goes
// in atomically. False, with nothing changed, when anything of that name is
// there already. Throws FileError as writeFileAtomically does.
bool writeNewFile(const QString &path, const QByteArray &content);

// A file that must not be there yet, made whole under a temporary name and
// then linked to its own: false, and nothing written, when the name is taken
// (by anything, a link included). The file gets no permission that `limit`
// (Unix mode bits, as st_mode & 0777) lacks: a copy no more readable than
// its source.
bool writeNewFileAtomically(const QString &path, const QByteArray &content, uint limit = 0666);

// A file as read: its bytes and its Unix permission bits (0666 where the
// system has none).
struct ReadFile
{
    bool exists = false;
    QByteArray content;
    uint permissions = 0666;
};

enum class Links { Follow, Refuse };

// Reads a whole regular file of at most maxBytes. A missing file gives
// exists == false. A link is followed or refused as asked; a folder, a FIFO,
// a device or a file past the limit is refused at once, never read or waited on.
ReadFile readRegularFile(const QString &path, qint64 maxBytes, Links links);

// Why a folder may not be used: it is a symbolic link that another user made
// (neither this user nor the owner of the folder it is in), as the kernel's
// protected_symlinks judges links in a sticky folder. Empty when it may.
QString foreignLinkReason(const QString &folder);

// Why the name is no regular file of at most maxBytes (links not followed):
// "it is a symbolic link, ..."; empty when it is one or nothing is there.
QString oddFileReason(const QString &path, qint64 maxBytes);

} // namespace fm
