#include "archive/DriveDiagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fm {

namespace {
std::function<QList<OpticalDevice>()> g_probe;

QString userName()
{
#ifdef Q_OS_UNIX
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QStringLiteral("USER") : name;
}
} // namespace

QList<OpticalDevice> probeOpticalDevices(const QString &devDir)
{
    QList<OpticalDevice> out;
#ifdef Q_OS_UNIX
    static const QRegularExpression name(QStringLiteral("^(sr|scd)\\d+$"));
    const QDir dir(devDir);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (!name.match(entry).hasMatch())
            continue;
        OpticalDevice d;
        d.path = dir.filePath(entry);
        const QByteArray path = QFile::encodeName(d.path);
        struct stat st;
        if (stat(path.constData(), &st) != 0)
            continue;
        if (const group *g = getgrgid(st.st_gid))
            d.group = QString::fromLocal8Bit(g->gr_name);
        else
            d.group = QString::number(st.st_gid);
        d.groupMayOpen = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
        // As the drive library opens it: a mounted disc or another burner
        // holding it answers EBUSY.
        const int fd = open(path.constData(), O_RDWR | O_NONBLOCK | O_EXCL);
        if (fd >= 0)
            close(fd);
        else
            d.openErrno = errno;
        out << d;
    }
#else
    Q_UNUSED(devDir);
#endif
    return out;
}

QList<OpticalDevice> opticalDevices()
{
    return g_probe ? g_probe() : probeOpticalDevices();
}

void setDeviceProbeForTest(std::function<QList<OpticalDevice>()> probe)
{
    g_probe = std::move(probe);
}

QStringList explainNoDrive(const QList<OpticalDevice> &devices, const QStringList &libraryMessages)
{
    QStringList lines;
    if (devices.isEmpty()) {
        lines << QStringLiteral("No optical drive found: this computer shows no CD/DVD drive (no "
                                "/dev/sr* device). Connect one, or record into an image file "
                                "named as Drive1= in the [Burner] section of SYSTEM.CFG.");
    }
    for (const OpticalDevice &d : devices) {
        switch (d.openErrno) {
        case EACCES:
        case EPERM:
            if (d.groupMayOpen && !d.group.isEmpty() && d.group != QLatin1String("root"))
                lines << QStringLiteral("The drive %1 is there, but you may not open it: members "
                                        "of the group \"%2\" may. Ask an administrator to add "
                                        "you to it (usermod -aG %2 %3), then log in again.")
                             .arg(d.path, d.group, userName());
            else
                lines << QStringLiteral("The drive %1 is there, but you may not open it and no "
                                        "group is allowed to (owner group \"%2\"). Ask an "
                                        "administrator to give the group \"%2\" read-write "
                                        "access to %1.")
                             .arg(d.path, d.group);
            break;
        case EBUSY:
            lines << QStringLiteral("The drive %1 is in use by another program (a mounted disc, a "
                                    "file manager or another burning program). Unmount the disc "
                                    "or close that program, then open this window again.")
                         .arg(d.path);
            break;
        case 0:
            lines << QStringLiteral("The drive %1 opens, but the drive scan did not take it (see "
                                    "the drive library's message below). Open this window again "
                                    "once the drive is ready.")
                         .arg(d.path);
            break;
        default:
            lines << QStringLiteral("The drive %1 cannot be opened: %2.")
                         .arg(d.path, QString::fromLocal8Bit(std::strerror(d.openErrno)));
            break;
        }
    }
    for (const QString &m : libraryMessages)
        lines << QStringLiteral("Drive scan: ") + m;
    return lines;
}

QString fileDriveProblem(const QString &address)
{
    QString path = address;
    if (path.startsWith(QLatin1String("stdio:")))
        path = path.mid(6);
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("The image file drive %1 cannot record: the folder %2 does not "
                              "exist. Create it, or correct Drive= in [Burner] of SYSTEM.CFG.")
            .arg(address, folder.filePath());
    if (file.exists()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite)) // neither truncates nor creates
            return QStringLiteral("The image file drive %1 cannot record: the file may not be "
                                  "written (%2).")
                .arg(address, f.errorString());
        return QString();
    }
    // Rights alone do not tell (a read-only file system, or an administrator
    // who passes every check): try it.
    QTemporaryFile probe(folder.filePath() + QStringLiteral("/.fmprobe-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("The image file drive %1 cannot record: the folder %2 may not be "
                              "written (%3).")
            .arg(address, folder.filePath(), probe.errorString());
    return QString();
}

} // namespace fm
