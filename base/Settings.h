#pragma once

#include <QString>
#include <QStringList>

namespace fm {

// The settings the program holds in memory, read from SYSTEM.CFG in configDir().
struct Settings
{
    int portIndex = 2;      // [Comm] Port: 0 "None", 1..4 "COM1".."COM4"
    int baudIndex = 0;      // [Comm] BaudRate: 0 9600 .. 4 115200
    int printColumns = 2;   // [Print] Pages
    int reportFontSize = 9; // [Print] Fontsize
};

Settings &settings();

QString settingsFilePath();

// Reads the four values (defaults for anything missing or not a number).
// Never creates the file.
void loadSettings();

// Re-reads only [Comm] Port and BaudRate (the settings dialog does this on every opening).
void reloadCommSettings();

// Writes [Comm] Port and BaudRate, every other line of the file left as it was.
// Throws FileError naming the file.
void saveCommSettings(int portIndex, int baudIndex);

// "COM" + index, the name the link is given.
QString commNameFor(int portIndex);

// The device a port name opens. "COMn" maps through [Ports] COMn=device in
// SYSTEM.CFG (so a USB-serial adapter can stand in for COM1); without an entry,
// on Linux COMn is /dev/ttyS(n-1). A full device path is taken as it is.
// withFallback false: as if no fallback device were set.
QString portDeviceFor(const QString &commName, bool withFallback = true);

// What "COMn" opens by itself, with neither a [Ports] entry nor a fallback.
QString builtInPortDevice(const QString &commName);

// Whether SYSTEM.CFG names the port ([Comm] Port): not at the first start.
bool commPortSaved();

// The device a "COMn" without a [Ports] entry opens in this run instead of its
// default (the first discovered port, when the default port does not exist);
// empty device: none. Never written to SYSTEM.CFG by itself.
void setFallbackDevice(const QString &commName, const QString &device);
// What SYSTEM.CFG maps "COMn" to ([Ports]), without any fallback; empty: nothing.
QString savedPortDevice(const QString &commName);

// Points "COMn" at another device (empty: back to the default), other lines kept.
void savePortDevice(const QString &commName, const QString &device);

// The code page of 8-bit texts (reports, list file, language files), from
// [Text] CodePage; windows-1253 by default.
QByteArray codePageName();

} // namespace fm
