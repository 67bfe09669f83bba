#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Reading back what the recorder wrote, apart from its writing path: the files
// of one session through libisofs (listed as the session check lists them),
// the session list through xorriso.
namespace isotest {

// Path inside the image ("a.txt", "dir/b.txt") -> content, of the session
// whose volume descriptors start at startLba (0: the newest session, whose
// superblock a file-backed drive copies to the start). joliet reads the
// Joliet names instead of the Rock Ridge ones.
QMap<QString, QByteArray> files(const QString &imageFile, quint32 startLba = 0, bool joliet = false,
                                QString *error = nullptr);

// The modification time (seconds since 1970) of a file of the newest
// session, from its Rock Ridge entry; -1 when it is not there.
qint64 mtime(const QString &imageFile, const QString &path);

// The start blocks of the sessions, oldest first, as `xorriso -toc` reports them.
QList<quint32> sessions(const QString &imageFile, QString *error = nullptr);

} // namespace isotest
