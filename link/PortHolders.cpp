/*
 * Finds out which other processes hold a device open by reading /proc on Linux, and puts the
 * answer into words. portHolders() resolves the device name to its real path, then compares that
 * path with the target of every descriptor link it can read in other processes. A process found
 * this way is dropped again when it also holds the master of the same pseudo-terminal. Nothing is
 * cached, so each call shows the state at that moment.
 */
#include "link/PortHolders.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <unistd.h>
#endif

namespace fm {

QString resolvedDevicePath(const QString &device)
{
#ifdef Q_OS_LINUX
    const QFileInfo info(device);
    // A relative name is left alone, as it would be looked up in the working directory.
    if (info.isAbsolute() && info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        if (!real.isEmpty())
            return real;
    }
#endif
    return device;
}

#ifdef Q_OS_LINUX
namespace {
QByteArray linkTarget(const QByteArray &link)
{
    char buf[4096];
    // readlink() adds no terminating zero, so the count sets the length. A failure gives an empty
    // array, which matches no device path.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

// The pseudo-terminal index a /dev/ptmx descriptor is the master of; -1 if none.
int masterIndex(const QByteArray &fdInfoPath)
{
    QFile info(QString::fromLocal8Bit(fdInfoPath));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = info.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("tty-index:")) {
            bool ok = false;
            const int index = line.mid(10).trimmed().toInt(&ok);
            return ok ? index : -1;
        }
    }
    return -1;
}
} // namespace
#endif

QList<PortHolder> portHolders(const QString &device)
{
    QList<PortHolder> holders;
#ifdef Q_OS_LINUX
    const QString real = QFileInfo(device).canonicalFilePath();
    if (real.isEmpty())
        return holders;
    const QByteArray target = QFile::encodeName(real);
    int ptyIndex = -1;
    // /dev/pts/5 gives index 5; a name there that is no number gives -1, which turns the master
    // test off.
    if (target.startsWith("/dev/pts/")) {
        bool ok = false;
        ptyIndex = target.mid(9).toInt(&ok);
        if (!ok)
            ptyIndex = -1;
    }
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return holders;
    while (const dirent *entry = ::readdir(proc)) {
        const QByteArray pid(entry->d_name);
        bool numeric = false;
        const qint64 pidValue = pid.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QByteArray fdDir = "/proc/" + pid + "/fd";
        DIR *fds = ::opendir(fdDir.constData()); // another user's: not ours to see
        if (!fds)
            continue;
        bool holds = false;
        bool master = false;
        // The loop does not stop at the first match, because the descriptor of the master may come
        // after it.
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            const QByteArray link = linkTarget(fdDir + '/' + fd->d_name);
            if (link == target)
                holds = true;
            else if (ptyIndex >= 0 && (link == "/dev/ptmx" || link == "/dev/pts/ptmx") &&
                     masterIndex("/proc/" + pid + "/fdinfo/" + fd->d_name) == ptyIndex)
                master = true;
        }
        ::closedir(fds);
        if (!holds || master)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pidValue));
        PortHolder h;
        h.pid = pidValue;
        // The process may have ended since its links were read; it is then still listed, with an
        // empty name.
        if (comm.open(QIODevice::ReadOnly))
            h.name = QString::fromLocal8Bit(comm.readAll().trimmed());
        holders.append(h);
    }
    ::closedir(proc);
#else
    Q_UNUSED(device);
#endif
    return holders;
}

QString holdersText(const QList<PortHolder> &holders)
{
    QStringList names;
    for (const PortHolder &h : holders)
        names << QStringLiteral("%1 %2").arg(h.pid).arg(h.name);
    return names.join(QStringLiteral(", "));
}

} // namespace fm
