/*
 * Finds out which group owns a serial device and picks the advice to show when opening it was
 * refused: portAccess() gathers the facts and portAccessHint() chooses a text from them.
 */
#include "link/PortAccess.h"

#include "base/Texts.h"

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
    // getgroups() need not list the effective group, so that one is compared on its own.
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
    const auto &say = texts().linkTexts;
    if (!access.known || access.group.isEmpty())
        return say[LinkText::GroupUsual];
    // With mode 0640 the group can read but not write, so joining it would not help; this is
    // tested before membership.
    if (access.groupIsRoot || !access.groupMayReadWrite)
        return formatText(say[LinkText::GroupNoAccess], {device, access.group});
    if (access.userInGroup)
        return formatText(say[LinkText::GroupAlready], {access.group});
    return formatText(say[LinkText::GroupAdd], {device, access.group, access.group});
}

} // namespace fm
