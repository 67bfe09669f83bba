#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace fm {

// Why the drive scan came back empty, in sentences a user can act on.

// An optical drive's device file as this computer shows it.
struct OpticalDevice
{
    QString path;      // "/dev/sr0"
    QString group;     // the group that owns the device file ("cdrom")
    bool groupMayOpen; // the group has read-write rights on it
    int openErrno = 0; // of opening it read-write as the drive library does; 0 opened
};

// The optical drives' device files in devDir (sr0, scd0, ...), each tried
// once; none on Windows, whose drives have no device files.
QList<OpticalDevice> probeOpticalDevices(const QString &devDir = QStringLiteral("/dev"));

// probeOpticalDevices(), or what a test put in its place.
QList<OpticalDevice> opticalDevices();
void setDeviceProbeForTest(std::function<QList<OpticalDevice>()> probe);

// The log lines for a scan that found no drive: one sentence per device (or
// one for none at all), then the drive library's own messages. On Windows
// one sentence in Windows' terms: the library's messages there are about
// Linux's device files.
QStringList explainNoDrive(const QList<OpticalDevice> &devices, const QStringList &libraryMessages);

// Why a file-backed drive cannot record (its folder is missing or may not be
// written, the file may not be written); empty when it can.
QString fileDriveProblem(const QString &address);

} // namespace fm
