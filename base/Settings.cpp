/*
 * Connects the program with SYSTEM.CFG and decides which device a port name opens. loadSettings
 * and reloadCommSettings fill the shared g_settings, while the port mappings and the code page are
 * read from the file at each call. saveCommSettings changes only the file, so settings() shows a
 * newly saved port or baud rate only after one of the two loading functions has run again.
 */
#include "base/Settings.h"

#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/Paths.h"

#include <QRegularExpression>

namespace fm {

namespace {
Settings g_settings;
QString g_fallbackComm;
QString g_fallbackDevice;
} // namespace

Settings &settings()
{
    return g_settings;
}

QString settingsFilePath()
{
    return configDir() + QStringLiteral("SYSTEM.CFG");
}

void loadSettings()
{
    const IniFile ini(settingsFilePath());
    // The defaults are used; the other reads of the file go on quietly.
    if (!ini.readError().isEmpty())
        Messages::error(ini.readError());
    // These defaults repeat those in the Settings struct and in reloadCommSettings; change them
    // together.
    g_settings.portIndex = ini.readInt("Comm", "Port", 2);
    g_settings.baudIndex = ini.readInt("Comm", "BaudRate", 0);
    g_settings.printColumns = ini.readInt("Print", "Pages", 2);
    g_settings.reportFontSize = ini.readInt("Print", "Fontsize", 9);
}

void reloadCommSettings()
{
    const IniFile ini(settingsFilePath());
    g_settings.portIndex = ini.readInt("Comm", "Port", 2);
    g_settings.baudIndex = ini.readInt("Comm", "BaudRate", 0);
}

void saveCommSettings(int portIndex, int baudIndex)
{
    IniFile ini(settingsFilePath());
    ini.setValue("Comm", "Port", QByteArray::number(portIndex));
    ini.setValue("Comm", "BaudRate", QByteArray::number(baudIndex));
    ini.save();
}

QString commNameFor(int portIndex)
{
    return QStringLiteral("COM") + QString::number(portIndex);
}

QString portDeviceFor(const QString &commName, bool withFallback)
{
    // An entry in SYSTEM.CFG wins over the fallback, and the fallback over the built-in device.
    // The fallback serves only the one COM name it was set for.
    const QString mapped = savedPortDevice(commName);
    if (!mapped.isEmpty())
        return mapped;
    if (withFallback && !g_fallbackDevice.isEmpty() &&
        commName.compare(g_fallbackComm, Qt::CaseInsensitive) == 0)
        return g_fallbackDevice;
    return builtInPortDevice(commName);
}

QString builtInPortDevice(const QString &commName)
{
    static const QRegularExpression com(QStringLiteral("^COM(-?\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(commName);
    if (!m.hasMatch())
        return commName; // a device path or a platform port name, as given
#ifdef Q_OS_WIN
    return commName;
#else
    // COM3 becomes /dev/ttyS2, as these devices count from 0. A number too large for int makes
    // toInt return 0, so that name comes back unchanged, like COM0.
    const int n = m.captured(1).toInt();
    if (n < 1)
        return commName; // COM0 and below name no device: opening fails with the port's name
    return QStringLiteral("/dev/ttyS") + QString::number(n - 1);
#endif
}

bool commPortSaved()
{
    return IniFile(settingsFilePath()).value("Comm", "Port").has_value();
}

void setFallbackDevice(const QString &commName, const QString &device)
{
    g_fallbackComm = commName;
    g_fallbackDevice = device;
}

QString savedPortDevice(const QString &commName)
{
    static const QRegularExpression com(QStringLiteral("^COM-?\\d+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!com.match(commName).hasMatch())
        return QString(); // a device path is not mapped
    const IniFile ini(settingsFilePath());
    // The upper-case key matches savePortDevice, so "com3" finds the entry COM3. A missing entry
    // and an empty one look the same to callers.
    return QString::fromLocal8Bit(
        ini.readBytes("Ports", commName.toUpper().toLatin1(), QByteArray()));
}

void savePortDevice(const QString &commName, const QString &device)
{
    IniFile ini(settingsFilePath());
    // Encoded the way savedPortDevice decodes it; change both together or saved device names may
    // be misread.
    ini.setValue("Ports", commName.toUpper().toLatin1(), device.toLocal8Bit());
    ini.save();
}

QByteArray codePageName()
{
    const IniFile ini(settingsFilePath());
    return ini.readBytes("Text", "CodePage", "windows-1253");
}

} // namespace fm
