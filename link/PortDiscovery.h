#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace fm {

// A serial port found on this machine.
struct DetectedPort
{
    QString device;     // what the system calls it: /dev/ttyUSB0
    QString stableName; // a name that survives a replug: /dev/serial/by-id/...; may be empty
    QString description;
    QString manufacturer;
    QString serialNumber;

    // What to offer and save: the stable name when there is one.
    QString preferredName() const { return stableName.isEmpty() ? device : stableName; }
    // Description, manufacturer and serial number on separate lines (empty ones left out).
    QString details() const;
};

// Where the ports come from. The real one asks QSerialPortInfo; tests script it.
class PortLister
{
public:
    virtual ~PortLister() = default;
    // Asked afresh at every call, so that a replugged adapter shows.
    virtual QList<DetectedPort> listPorts() = 0;
};

// The system's ports (QSerialPortInfo), each given the stable name of the first
// link in byIdDir that points at it. A link there whose device the system does
// not list (a pseudo-terminal) is taken as a port too.
class SystemPortLister : public PortLister
{
public:
    explicit SystemPortLister(const QString &byIdDir = defaultByIdDir()) : m_byIdDir(byIdDir) {}
    QList<DetectedPort> listPorts() override;

    static QString defaultByIdDir();

private:
    QString m_byIdDir;
};

// A fixed list for tests, its stable names resolved from byIdDir like the real one.
class ScriptedPortLister : public PortLister
{
public:
    QList<DetectedPort> listPorts() override;

    QList<DetectedPort> ports;
    QString byIdDir;
    int calls = 0;
};

// Fills in stable names from the links in byIdDir (sorted by name, so the choice
// is the same every time) and appends the links' devices that are not listed.
QList<DetectedPort> withStableNames(QList<DetectedPort> ports, const QString &byIdDir);

// Port names the system has beyond the ports it describes: on Windows every
// "COMn" device (virtual ports, adapters without a description, Wine's), none
// elsewhere.
QStringList otherSystemPortNames();

// Appends a port for each name not listed yet (letter case ignored), in the
// order COM2 < COM10.
QList<DetectedPort> withOtherPorts(QList<DetectedPort> ports, QStringList names);

// The device behind a name (symbolic links followed); the name itself when it
// does not exist.
QString resolvedDevice(const QString &name);

// The lister the program uses (the system's unless one has been set; the
// caller keeps ownership, nullptr goes back to the system's).
PortLister &portLister();
void setPortLister(PortLister *lister);

// The stable name of a device or name among ports ("" when there is none).
QString stableNameFor(const QString &name, const QList<DetectedPort> &ports);

} // namespace fm
