#include "link/PortAccess.h"

#include <QFile>
#include <QVector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fm {

PortAccess portAccess(const QString &device)
{
    PortAccess access;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return access;
    access.known = true;
    if (const group *g = ::getgrgid(st.st_gid))
        access.group = QString::fromLocal8Bit(g->gr_name);
    access.groupIsRoot = st.st_gid == 0;
    access.groupMayReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    access.userInGroup = ::getegid() == st.st_gid;
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        QVector<gid_t> groups(count);
        if (::getgroups(count, groups.data()) == count)
            access.userInGroup = access.userInGroup || groups.contains(st.st_gid);
    }
#else
    Q_UNUSED(device);
#endif
    return access;
}

QString portAccessHint(const QString &device, const PortAccess &access)
{
    if (!access.known || access.group.isEmpty())
        return QStringLiteral("Serial ports usually belong to the group \"dialout\": add your "
                              "user to it (sudo usermod -aG dialout $USER) and log in again.");
    if (access.groupIsRoot || !access.groupMayReadWrite)
        return QStringLiteral("%1 belongs to the group \"%2\", which may not read and write "
                              "it: ask the system's administrator for access.")
            .arg(device, access.group);
    if (access.userInGroup)
        return QStringLiteral("Your user is in its group \"%1\" already, yet the system "
                              "refuses: ask the system's administrator.")
            .arg(access.group);
    return QStringLiteral("%1 belongs to the group \"%2\": add your user to it "
                          "(sudo usermod -aG %2 $USER) and log in again.")
        .arg(device, access.group);
}

} // namespace fm
