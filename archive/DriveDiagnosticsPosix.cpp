// The optical drives as a POSIX system shows them: device files (/dev/sr0)
// and the groups that may open them.
#include "archive/DriveDiagnostics.h"

#include "base/Texts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

namespace {
QString userName()
{
    // The effective user is asked for because its rights decide whether a device opens; the
    // environment is a fallback for a user id without an account entry.
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QStringLiteral("USER") : name;
}
} // namespace

QList<OpticalDevice> probeOpticalDevices(const QString &devDir)
{
    QList<OpticalDevice> out;
    static const QRegularExpression name(QStringLiteral("^(sr|scd)\\d+$"));
    const QDir dir(devDir);
    // QDir::System is needed here: device files are neither regular files nor folders, and the
    // listing would leave them out without it.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (!name.match(entry).hasMatch())
            continue;
        OpticalDevice d;
        d.path = dir.filePath(entry);
        const QByteArray path = QFile::encodeName(d.path);
        struct stat st;
        // An entry that vanished since the listing, or a link that leads nowhere, is skipped
        // without a line in the log.
        if (stat(path.constData(), &st) != 0)
            continue;
        if (const group *g = getgrgid(st.st_gid))
            d.group = QString::fromLocal8Bit(g->gr_name);
        else
            d.group = QString::number(st.st_gid);
        // Both bits must be set: mode 0660 gives true, 0640 gives false.
        d.groupMayOpen = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
        // As the drive library opens it: a mounted disc or another burner
        // holding it answers EBUSY.
        const int fd = open(path.constData(), O_RDWR | O_NONBLOCK | O_EXCL);
        // The descriptor is closed at once so that the probe does not keep the drive occupied;
        // errno is read straight after the failed open, before another call can change it.
        if (fd >= 0)
            close(fd);
        else
            d.openErrno = errno;
        out << d;
    }
    return out;
}

QStringList explainNoDrive(const QList<OpticalDevice> &devices, const QStringList &libraryMessages)
{
    const auto &t = texts().burnWindowTexts;
    QStringList lines;
    if (devices.isEmpty())
        lines << t[BurnText::NoOpticalDrive];
    for (const OpticalDevice &d : devices) {
        switch (d.openErrno) {
        case EACCES:
        case EPERM:
            // A device of group "cdrom" with mode 0660 gets the sentence that also names the user;
            // the same device with mode 0600, or one owned by group "root", gets the other.
            if (d.groupMayOpen && !d.group.isEmpty() && d.group != QLatin1String("root"))
                lines << formatText(t[BurnText::DriveForGroup],
                                    {d.path, d.group, d.group, userName()});
            else
                lines << formatText(t[BurnText::DriveForNoGroup],
                                    {d.path, d.group, d.group, d.path});
            break;
        case EBUSY:
            lines << formatText(t[BurnText::DriveInUse], {d.path});
            break;
        // Here the device opened without trouble, yet the library's scan did not report it.
        case 0:
            lines << formatText(t[BurnText::DriveNotTaken], {d.path});
            break;
        default:
            lines << formatText(t[BurnText::DriveCannotOpen],
                                {d.path, QString::fromLocal8Bit(std::strerror(d.openErrno))});
            break;
        }
    }
    // The library's messages follow in their own order, whether or not a device file was found.
    for (const QString &m : libraryMessages)
        lines << formatText(t[BurnText::DriveScanSays], {m});
    return lines;
}

} // namespace fm
