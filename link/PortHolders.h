#pragma once

#include <QList>
#include <QString>

namespace fm {

// A process that has a serial device open.
struct PortHolder
{
    qint64 pid = 0;
    QString name; // its command name ("picocom")
};

// The device a path names, symbolic links followed (a by-id name gives the
// /dev/ttyUSB0 it points at), so that every name of one device locks alike.
// As given where it is no link, cannot be resolved, or off Linux.
QString resolvedDevicePath(const QString &device);

// Other processes that have the device open, as far as this user may see
// (Linux: every /proc/PID/fd link it can read). This process is left out, and
// so is the other end of a pseudo-terminal (the process holding its master,
// which watches the line through the device itself). Empty off Linux.
QList<PortHolder> portHolders(const QString &device);

// "1234 picocom, 5678 minicom".
QString holdersText(const QList<PortHolder> &holders);

} // namespace fm
