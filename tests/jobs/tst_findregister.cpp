// The register search over pseudo-terminals: one register answering at
// 38400 bit/s, a silent line, a line another program holds, a missing device,
// and Cancel in the middle.
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "jobs/FindRegister.h"
#include "link/RegisterLink.h"
#include "tests/common/DisconnectsHeard.h"
#include "tests/common/PortHolder.h"
#include "tests/common/SimPool.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

extern char **environ;
#endif

using namespace fm;

namespace {
class RecordingSink : public ProgressSink
{
public:
    void show() override
    {
        ++shows;
        state = ProgressState::Working;
    }
    void close() override { ++closes; }
    void showStatus(bool error, const QString &text) override
    {
        if (state == ProgressState::Closed)
            return;
        statuses << (error ? QStringLiteral("E:") : QStringLiteral("N:")) + text;
        if (onStatus)
            onStatus(text);
    }
    void setMargin(int total) override { margin = total; }
    void setProgress(int current) override { progress << current; }
    ProgressState progressState() const override { return state; }
    void waitForAcknowledge() override { state = ProgressState::Closed; }

    int shows = 0;
    int closes = 0;
    ProgressState state = ProgressState::Working;
    int margin = -1;
    QList<int> progress;
    QStringList statuses;
    std::function<void(const QString &)> onStatus;
};
} // namespace

class TestFindRegister : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findsTheRegisterAndSaysWhyNotElsewhere();
    void noRegister();
    void cancelInTheMiddle();
    void noPermission();
    void portOpenElsewhereGetsNothing();

private:
    static SimOptions silent()
    {
        SimOptions o;
        o.silent = true;
        return o;
    }

    QTemporaryDir m_dir;
    SimPool m_sims;
    std::unique_ptr<RegisterLink> m_bus;
};

void TestFindRegister::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setAppDir(m_dir.path());
}

void TestFindRegister::init()
{
    Messages::clear();
    m_bus = std::make_unique<RegisterLink>();
    m_bus->traceEnabled = true;
    // Short waits: a silent port costs ten of them.
    m_bus->handshakeWait = 150;
    m_bus->retryInterval = 300;
    m_bus->retryCount = 1;
    m_bus->setBaudIndex(1);
    m_bus->commName = QStringLiteral("COM2");
}

void TestFindRegister::cleanup()
{
    m_bus.reset();
    m_sims.clear();
}

void TestFindRegister::findsTheRegisterAndSaysWhyNotElsewhere()
{
    SimOptions at38400;
    at38400.rateIndex = 2;
    at38400.modelName = "QRV FOUND-7";
    EcrSim &quiet = m_sims.start(silent());
    EcrSim &held = m_sims.start(silent());
    EcrSim &answering = m_sims.start(at38400);
    answering.setLinkPath(m_dir.filePath(QStringLiteral("usb-SIM-if00")));
    answering.stop();
    QVERIFY(answering.start());

    PortHolder holder;
    QVERIFY(holder.start(QStringLiteral(FMREPORT_PATH), held.devicePath(), held));
    held.resetStats();

    const QStringList devices{quiet.devicePath(), held.devicePath(), answering.linkPath(),
                              m_dir.filePath(QStringLiteral("ttyUSB-none"))};
    RecordingSink sink;
    const QList<PortProbe> probes = findRegisterOnPorts(*m_bus, sink, devices);

    QCOMPARE(probes.size(), 4);
    QCOMPARE(probes[0].outcome, PortProbe::NoAnswer);
    QCOMPARE(probes[1].outcome, PortProbe::Busy);
    QCOMPARE(probes[2].outcome, PortProbe::Found);
    QCOMPARE(probes[3].outcome, PortProbe::OpenFailed);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(probes[i].device, devices[i]);

    // The register: at 38400 bit/s, found under its stable name, with its information.
    QCOMPARE(probes[2].rate, 38400);
    QCOMPARE(probes[2].baudIndex, 2);
    QCOMPARE(probes[2].model, QStringLiteral("QRV FOUND-7"));
    QCOMPARE(probes[2].registerInfo.size(), RegisterLink::kRegisterInfoSize);
    QCOMPARE(probes[2].registerInfo.mid(17, 11), QByteArray("QRV FOUND-7"));
    QCOMPARE(probes[2].describe(), QStringLiteral("register QRV FOUND-7 at 38400 bit/s"));
#ifdef Q_OS_LINUX
    // Seen open by the other program before anything was sent.
    QVERIFY2(QRegularExpression(QStringLiteral("^busy \\(held by \\d+ fmreport\\)$"))
                 .match(probes[1].describe())
                 .hasMatch(),
             qPrintable(probes[1].describe()));
#else
    QCOMPARE(probes[1].describe(), QStringLiteral("busy: another program has it open"));
#endif
    QCOMPARE(probes[0].describe(), QStringLiteral("no answer"));
    QVERIFY(probes[3].describe().startsWith(QStringLiteral("cannot be opened (")));
    QCOMPARE(findSummary(probes), QStringLiteral("register found on 1 of 4 ports"));

    // The Test command's exchange on the wire: the search at 9600, 9600, 19200,
    // 38400, the rate the link asks for, the information, one disconnect with 0.
    const SimStats a = answering.stats();
    QCOMPARE(a.handshakes, 4);
    QCOMPARE(a.handshakesAnswered, 1);
    QCOMPARE(uint8_t(a.lastHandshake[13]), uint8_t(1));
    QCOMPARE(a.requestsByKind.value(SimRequest::Info), 1);
    VERIFY_DISCONNECTS(a.endCodes, 0, 1);
    QTRY_COMPARE(answering.stats().portCloses, 1);
    // The silent line heard all ten attempts; the held one nothing at all.
    QTRY_COMPARE(quiet.stats().handshakes, 10);
    QCOMPARE(held.stats().bytesReceived, qint64(0));

    QCOMPARE(sink.shows, 1);
    QCOMPARE(sink.closes, 1);
    QCOMPARE(sink.margin, 4);
    QCOMPARE(sink.progress, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(sink.statuses.first(), QStringLiteral("N:Searching %1...").arg(devices[0]));
    QCOMPARE(sink.statuses.size(), 4);
    QVERIFY(Messages::shown().isEmpty()); // no open-failure box for any port
    QCOMPARE(m_bus->commName, QStringLiteral("COM2"));
    QVERIFY(!m_bus->isActive());
}

void TestFindRegister::noRegister()
{
    EcrSim &quiet = m_sims.start(silent());
    RecordingSink sink;
    const QList<PortProbe> probes = findRegisterOnPorts(
        *m_bus, sink, {quiet.devicePath(), m_dir.filePath(QStringLiteral("nope"))});
    QCOMPARE(probes.size(), 2);
    QCOMPARE(probes[0].outcome, PortProbe::NoAnswer);
    QCOMPARE(probes[1].outcome, PortProbe::OpenFailed);
    QCOMPARE(findSummary(probes), QStringLiteral("no register found on 2 ports"));
    QCOMPARE(findSummary({}), QStringLiteral("no register found on 0 ports"));
}

// Cancel while the silent second port is tried: it ends there, the third
// port is never opened, and the register already found stays found.
void TestFindRegister::cancelInTheMiddle()
{
    EcrSim &first = m_sims.start(SimOptions());
    EcrSim &quiet = m_sims.start(silent());
    EcrSim &third = m_sims.start(SimOptions());
    RecordingSink sink;
    sink.onStatus = [&](const QString &text) {
        if (text.contains(quiet.devicePath()))
            QTimer::singleShot(400, [&] {
                sink.state = ProgressState::Closed; // the progress window's Cancel
                m_bus->abort();
            });
    };
    const QList<PortProbe> probes = findRegisterOnPorts(
        *m_bus, sink, {first.devicePath(), quiet.devicePath(), third.devicePath()});
    QCOMPARE(probes.size(), 3);
    QCOMPARE(probes[0].outcome, PortProbe::Found);
    QCOMPARE(probes[1].outcome, PortProbe::Cancelled);
    QCOMPARE(probes[2].outcome, PortProbe::Cancelled);
    QCOMPARE(probes[2].describe(), QStringLiteral("not tried: cancelled"));
    QVERIFY(quiet.stats().handshakes < 10);
    QCOMPARE(third.stats().portOpens, 0);
    QCOMPARE(third.stats().bytesReceived, qint64(0));
    QCOMPARE(sink.closes, 1);
    QVERIFY(!m_bus->isActive());
}

void TestFindRegister::noPermission()
{
    if (::geteuid() == 0)
        QSKIP("root opens every device: no permission case to see");
    EcrSim &quiet = m_sims.start(silent());
    QFile dev(quiet.devicePath());
    const QFile::Permissions before = dev.permissions();
    QVERIFY(dev.setPermissions(QFile::Permissions()));
    RecordingSink sink;
    const QList<PortProbe> probes = findRegisterOnPorts(*m_bus, sink, {quiet.devicePath()});
    dev.setPermissions(before);
    QCOMPARE(probes.value(0).outcome, PortProbe::Permission);
    QVERIFY(probes[0].describe().startsWith(QStringLiteral("no permission")));
    QCOMPARE(quiet.stats().bytesReceived, qint64(0));
}

// A program that opened a line without Qt's lock or TIOCEXCL (a plain open(),
// as picocom does): the search sends it nothing, under the device's own name
// or a link to it, and says who holds it.
void TestFindRegister::portOpenElsewhereGetsNothing()
{
#ifdef Q_OS_LINUX
    // Not inherited: the holder must not be the line's other end as well.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    const QString link = m_dir.filePath(QStringLiteral("usb-HELD-if00"));
    QFile::remove(link);
    QVERIFY(QFile::link(device, link));

    // The holder: a child with the line open on its descriptor 3.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray path = QFile::encodeName(device);
    posix_spawn_file_actions_addopen(&files, 3, path.constData(), O_RDWR | O_NOCTTY, 0);
    char sleepName[] = "sleep";
    char seconds[] = "300";
    char *argv[] = {sleepName, seconds, nullptr};
    pid_t holder = 0;
    const int spawned = ::posix_spawnp(&holder, "sleep", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    QCOMPARE(spawned, 0);
    // Until the child has opened the line (its descriptor 3 names it).
    const QString fd3 = QStringLiteral("/proc/%1/fd/3").arg(holder);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(fd3).symLinkTarget() == device; }, 10000));

    RecordingSink sink;
    const QList<PortProbe> probes = findRegisterOnPorts(*m_bus, sink, {device, link});
    // Read while the holder still has the line open (else the read fails with EIO).
    char byte = 0;
    const ssize_t got = ::read(master, &byte, 1);
    const int readError = errno;
    ::kill(holder, SIGKILL); // our own child
    ::waitpid(holder, nullptr, 0);
    ::close(master);
    QCOMPARE(got, ssize_t(-1)); // not one byte reached the line
    QCOMPARE(readError, EAGAIN);
    QCOMPARE(probes.size(), 2);
    const QString held = QStringLiteral("busy (held by %1 sleep)").arg(holder);
    for (const PortProbe &p : probes) {
        QCOMPARE(p.outcome, PortProbe::Busy);
        QCOMPARE(p.describe(), held);
    }
#else
    QSKIP("other programs' open ports are seen on Linux only");
#endif
}

QTEST_GUILESS_MAIN(TestFindRegister)
#include "tst_findregister.moc"
