#pragma once

#include <QString>

namespace fm {

// Who may open a serial device, as far as the user can change it: the
// group that owns it (dialout on Debian, uucp on some other systems).
struct PortAccess
{
    bool known = false;             // the device could be looked at
    QString group;                  // its group's name ("" when it has none)
    bool groupIsRoot = false;       // gid 0: nobody should be told to join it
    bool groupMayReadWrite = false; // the group has read and write rights
    bool userInGroup = false;       // this process has the group already
};

// The device's group and rights, the symbolic links followed (a by-id name).
PortAccess portAccess(const QString &device);

// One or two sentences for the open-failure box after "You are not allowed
// to open DEVICE": the group to join and the command, or whom to ask.
QString portAccessHint(const QString &device, const PortAccess &access);

} // namespace fm
