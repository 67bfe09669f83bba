// Port discovery: stable names from a by-id folder, and the low-latency
// request on a line that refuses it.
#include "link/PortDiscovery.h"
#include "link/QtSerialPort.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace fm;

namespace {
DetectedPort port(const QString &device, const QString &description = QString())
{
    DetectedPort p;
    p.device = device;
    p.description = description;
    return p;
}
} // namespace

class TestPortDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stableNames_data();
    void stableNames();
    void otherSystemPortsAreOffered_data();
    void otherSystemPortsAreOffered();
    void replugKeepsTheStableName();
    void lowLatencyRefusedOnPty();
    void exclusiveWhileOpenUnderEveryName();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString dev(const QString &name) const
    {
        return m_dir->filePath(QStringLiteral("dev/") + name);
    }
    QString byId(const QString &name) const
    {
        return m_dir->filePath(QStringLiteral("by-id/") + name);
    }
};

void TestPortDiscovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("dev")));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("by-id")));
    // Stand-ins for device nodes: what matters is that the links resolve to them.
    for (const char *name : {"ttyUSB0", "ttyUSB1", "ttyS0", "pts7"}) {
        QFile f(dev(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

// links: "name>target" made in by-id, targets relative like udev's.
void TestPortDiscovery::stableNames_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("expected"); // "device|stable" per port, in order

    QTest::newRow("no links: bare devices")
        << QStringList{"ttyS0", "ttyUSB0"} << QStringList() << QStringList{"ttyS0|", "ttyUSB0|"};
    QTest::newRow("adapter gets its by-id name")
        << QStringList{"ttyS0", "ttyUSB0"}
        << QStringList{"usb-FTDI_FT232R_A50285BI-if00-port0>../dev/ttyUSB0"}
        << QStringList{"ttyS0|", "ttyUSB0|usb-FTDI_FT232R_A50285BI-if00-port0"};
    QTest::newRow("two links to one device: first by name")
        << QStringList{"ttyUSB0"} << QStringList{"usb-b>../dev/ttyUSB0", "usb-a>../dev/ttyUSB0"}
        << QStringList{"ttyUSB0|usb-a"};
    QTest::newRow("link to an unlisted device adds it")
        << QStringList{"ttyS0"} << QStringList{"usb-SIM-if00>../dev/pts7"}
        << QStringList{"ttyS0|", "pts7|usb-SIM-if00"};
    QTest::newRow("stale link of a pulled adapter left out")
        << QStringList{"ttyUSB1"}
        << QStringList{"usb-gone>../dev/ttyUSB9", "usb-here>../dev/ttyUSB1"}
        << QStringList{"ttyUSB1|usb-here"};
}

void TestPortDiscovery::stableNames()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, links);
    QFETCH(QStringList, expected);
    for (const QString &l : links) {
        const QStringList parts = l.split(QLatin1Char('>'));
        QVERIFY(QFile::link(parts[1], byId(parts[0])));
    }
    // A plain file in the folder is not a name for anything.
    QFile plain(byId(QStringLiteral("README")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    ScriptedPortLister lister;
    lister.byIdDir = m_dir->filePath(QStringLiteral("by-id"));
    for (const QString &d : listed)
        lister.ports << port(dev(d), QStringLiteral("desc ") + d);

    const QList<DetectedPort> ports = lister.listPorts();
    QStringList got;
    for (const DetectedPort &p : ports) {
        got << QFileInfo(p.device).fileName() + QLatin1Char('|') +
                   (p.stableName.isEmpty() ? QString() : QFileInfo(p.stableName).fileName());
        // What is offered and saved: the stable name wherever there is one.
        QCOMPARE(p.preferredName(), p.stableName.isEmpty() ? p.device : p.stableName);
        if (!p.stableName.isEmpty())
            QCOMPARE(stableNameFor(p.device, ports), p.stableName);
    }
    QCOMPARE(got, expected);
    for (const DetectedPort &p : ports) {
        if (listed.contains(QFileInfo(p.device).fileName()))
            QCOMPARE(p.description, QStringLiteral("desc ") + QFileInfo(p.device).fileName());
    }
    QCOMPARE(lister.calls, 1);
}

// Ports the system has but does not describe (Windows: COMn devices beyond
// the described ones) are offered after them, in number order, once each.
void TestPortDiscovery::otherSystemPortsAreOffered_data()
{
    QTest::addColumn<QStringList>("described");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("none other") << QStringList{"COM1"} << QStringList() << QStringList{"COM1"};
    QTest::newRow("COM5 and above")
        << QStringList{"COM1", "COM3"} << QStringList{"COM12", "COM1", "COM5", "COM3"}
        << QStringList{"COM1", "COM3", "COM5", "COM12"};
    QTest::newRow("letter case: one port")
        << QStringList{"COM7"} << QStringList{"com7", "COM10", "COM9"}
        << QStringList{"COM7", "COM9", "COM10"};
    QTest::newRow("nothing described")
        << QStringList() << QStringList{"COM2", "COM1"} << QStringList{"COM1", "COM2"};
}

void TestPortDiscovery::otherSystemPortsAreOffered()
{
    QFETCH(QStringList, described);
    QFETCH(QStringList, others);
    QFETCH(QStringList, offered);
    QList<DetectedPort> ports;
    for (const QString &name : described)
        ports << port(name, QStringLiteral("USB Serial Port (") + name + QLatin1Char(')'));
    QStringList got;
    const QList<DetectedPort> merged = withOtherPorts(ports, others);
    for (const DetectedPort &p : merged)
        got << p.device;
    QCOMPARE(got, offered);
    // The described ones keep their descriptions.
    for (int i = 0; i < described.size(); ++i)
        QVERIFY(!merged.at(i).description.isEmpty());
#ifndef Q_OS_WIN
    QCOMPARE(otherSystemPortNames(), QStringList()); // the system's list is whole here
#endif
}

// The adapter comes back under another device name: the same stable name
// now leads to the new device, and a setting saved with it still matches.
void TestPortDiscovery::replugKeepsTheStableName()
{
    const QString link = byId(QStringLiteral("usb-FTDI-if00"));
    QVERIFY(QFile::link(QStringLiteral("../dev/ttyUSB0"), link));
    ScriptedPortLister lister;
    lister.byIdDir = m_dir->filePath(QStringLiteral("by-id"));
    lister.ports = {port(dev(QStringLiteral("ttyUSB0")))};
    QCOMPARE(lister.listPorts().value(0).stableName, link);

    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QStringLiteral("../dev/ttyUSB1"), link));
    lister.ports = {port(dev(QStringLiteral("ttyUSB1")))};
    const QList<DetectedPort> after = lister.listPorts();
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].stableName, link);
    QCOMPARE(resolvedDevice(link), QFileInfo(dev(QStringLiteral("ttyUSB1"))).canonicalFilePath());
    QCOMPARE(stableNameFor(link, after), link);
    QCOMPARE(stableNameFor(dev(QStringLiteral("ttyUSB0")), after), QString());
}

// A pseudo-terminal has no serial driver to ask: the request fails quietly
// and the line opens and carries bytes as before.
void TestPortDiscovery::lowLatencyRefusedOnPty()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));

    const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    QVERIFY(!requestLowLatency(fd));
    QVERIFY(!requestLowLatency(-1));
    ::close(fd);

    QtSerialPort line;
    QSignalSpy received(&line, &SerialPort::dataReceived);
    QVERIFY2(line.open(slave, SerialPort::LineSettings()), qPrintable(line.errorString()));
    QVERIFY(!line.lowLatency());
    QCOMPARE(line.errorString(), QString());
    QCOMPARE(::write(master, "\x02", 1), ssize_t(1));
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received[0][0].toByteArray(), QByteArray("\x02"));
    line.close();
    ::close(master);
}

// Open, the line is exclusive (another program's open() fails, root's
// aside); closed, it is not, even while another program (a simulator) keeps
// the device open. Qt's lock is taken for the device a link points at, so
// the link cannot be opened beside the device.
void TestPortDiscovery::exclusiveWhileOpenUnderEveryName()
{
#if defined(Q_OS_LINUX) && defined(TIOCGEXCL)
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    const int watcher = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(watcher >= 0);
    const QString link = dev(QStringLiteral("usb-EXCL-if00"));
    QVERIFY(QFile::link(slave, link));
    const auto exclusive = [watcher] {
        int on = -1;
        return ::ioctl(watcher, TIOCGEXCL, &on) == 0 ? on : -1;
    };

    QtSerialPort line;
    QVERIFY2(line.open(slave, SerialPort::LineSettings()), qPrintable(line.errorString()));
    QCOMPARE(exclusive(), 1);
    QtSerialPort second;
    QVERIFY(!second.open(link, SerialPort::LineSettings()));
    QCOMPARE(second.openError(), SerialPort::InUse);
    line.close();
    QCOMPARE(exclusive(), 0);
    // Free again under the link.
    QVERIFY2(second.open(link, SerialPort::LineSettings()), qPrintable(second.errorString()));
    second.close();
    ::close(watcher);
    ::close(master);
#else
    QSKIP("TIOCGEXCL is Linux's");
#endif
}

QTEST_GUILESS_MAIN(TestPortDiscovery)
#include "tst_portdiscovery.moc"
