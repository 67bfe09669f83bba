/*
 * Builds the list of serial ports and ties devices to names that survive replugging.
 * SystemPortLister takes what Qt reports, withOtherPorts() adds system names missing from it, and
 * withStableNames() comes last, so that added ports can get a stable name too. portLister() hands
 * out the lister in use, and stableNameFor() finds the stable name for a device name the caller
 * holds.
 */
#include "link/PortDiscovery.h"

#include <QDir>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace fm {

namespace {
PortLister *g_lister = nullptr;
} // namespace

QString DetectedPort::details() const
{
    QStringList lines;
    if (!description.isEmpty())
        lines << description;
    if (!manufacturer.isEmpty())
        lines << manufacturer;
    if (!serialNumber.isEmpty())
        lines << QStringLiteral("Serial number ") + serialNumber;
    return lines.join(QLatin1Char('\n'));
}

QString resolvedDevice(const QString &name)
{
#ifdef Q_OS_WIN
    // COMn names a device, not a file: a relative path would be made of it.
    static const QRegularExpression com(QStringLiteral("^(\\\\\\.\\\\)?COM\\d+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (com.match(name).hasMatch())
        return name;
#endif
    // canonicalFilePath() is empty for a path that does not exist. The name is then kept as given,
    // so a device that is gone can still be compared by name.
    const QString canonical = QFileInfo(name).canonicalFilePath();
    return canonical.isEmpty() ? name : canonical;
}

QList<DetectedPort> withStableNames(QList<DetectedPort> ports, const QString &byIdDir)
{
    if (byIdDir.isEmpty())
        return ports;
    // Sorting by name makes the choice repeatable when several links lead to one device: the first
    // one is kept.
    const QFileInfoList links =
        QDir(byIdDir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // Each port's device resolved once, beside it.
    QStringList resolved;
    for (const DetectedPort &p : std::as_const(ports))
        resolved << resolvedDevice(p.device);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        // The by-id entries are relative links (../../ttyUSB0); symLinkTarget
        // makes them absolute, canonical form then matches the system's name.
        const QString target = resolvedDevice(link.symLinkTarget());
        if (!QFileInfo::exists(target))
            continue; // a stale link of an adapter just pulled out
        const qsizetype at = resolved.indexOf(target);
        if (at < 0) {
            DetectedPort p;
            p.device = target;
            p.stableName = link.absoluteFilePath();
            ports.append(p);
            // resolved must grow along with ports, as an index found in one is used in the other.
            resolved << target;
        } else if (ports[at].stableName.isEmpty()) {
            ports[at].stableName = link.absoluteFilePath();
        }
    }
    return ports;
}

QString SystemPortLister::defaultByIdDir()
{
#ifdef Q_OS_WIN
    return QString(); // Windows keeps an adapter's COM number across replugs itself
#else
    return QStringLiteral("/dev/serial/by-id");
#endif
}

QList<DetectedPort> SystemPortLister::listPorts()
{
    QList<DetectedPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        DetectedPort p;
#ifdef Q_OS_WIN
        // COMn, as Device Manager shows it and [Ports] maps it ("\\.\COMn" is
        // its system location).
        p.device = info.portName();
#else
        p.device = info.systemLocation();
#endif
        p.description = info.description();
        p.manufacturer = info.manufacturer();
        p.serialNumber = info.serialNumber();
        ports.append(p);
    }
    return withStableNames(withOtherPorts(ports, otherSystemPortNames()), m_byIdDir);
}

QList<DetectedPort> withOtherPorts(QList<DetectedPort> ports, QStringList names)
{
    // The lazy first part leaves all trailing digits to the second: COM10 splits into COM and 10.
    // Thus COM3 sorts before COM10, which a plain text compare would put first.
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const auto ma = numbered.match(a), mb = numbered.match(b);
        if (ma.hasMatch() && mb.hasMatch() &&
            ma.captured(1).compare(mb.captured(1), Qt::CaseInsensitive) == 0)
            return ma.captured(2).toInt() < mb.captured(2).toInt();
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &name : std::as_const(names)) {
        // ports grows in this loop, so a name given twice is also added only once.
        const bool listed =
            std::any_of(ports.cbegin(), ports.cend(), [&name](const DetectedPort &p) {
                return p.device.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (listed || name.isEmpty())
            continue;
        DetectedPort p;
        p.device = name;
        ports.append(p);
    }
    return ports;
}

QList<DetectedPort> ScriptedPortLister::listPorts()
{
    ++calls;
    // Uses the same link matching as the system lister, with the ports and the directory supplied
    // as data.
    return withStableNames(ports, byIdDir);
}

PortLister &portLister()
{
    static SystemPortLister system;
    return g_lister ? *g_lister : system;
}

void setPortLister(PortLister *lister)
{
    // Only the pointer is kept, so the lister must outlive its use. Passing null brings back the
    // system's lister.
    g_lister = lister;
}

QString stableNameFor(const QString &name, const QList<DetectedPort> &ports)
{
    if (name.isEmpty())
        return QString();
    const QString device = resolvedDevice(name);
    for (const DetectedPort &p : ports) {
        // The text comparison comes first, so a by-id name in the list is found even if its link
        // no longer resolves.
        if (!p.stableName.isEmpty() && (p.stableName == name || resolvedDevice(p.device) == device))
            return p.stableName;
    }
    return QString();
}

} // namespace fm
