// The link over a real pseudo-terminal against the register simulator:
// QSerialPort underneath, the simulator on its own thread.
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "base/Texts.h"
#include "jobs/TestCommand.h"
#include "link/Defs.h"
#include "link/RegisterLink.h"
#include "tests/common/DisconnectsHeard.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "tools/ecrsim/EcrSim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

using namespace fm;

namespace {
// Records what a progress window would show.
class RecordingSink : public ProgressSink
{
public:
    void show() override
    {
        shown = true;
        state = ProgressState::Working;
    }
    void close() override { closed = true; }
    void showStatus(bool error, const QString &text) override
    {
        if (state == ProgressState::Closed)
            return; // a closed progress window shows nothing more
        statuses << (error ? QStringLiteral("E:") : QStringLiteral("N:")) + text;
        if (error)
            state = ProgressState::ErrorWaits;
    }
    void setMargin(int) override {}
    void setProgress(int) override {}
    ProgressState progressState() const override { return state; }
    void waitForAcknowledge() override
    {
        ++acknowledgeWaits;
        state = ProgressState::Closed;
    }

    bool shown = false;
    bool closed = false;
    ProgressState state = ProgressState::Working;
    int acknowledgeWaits = 0;
    QStringList statuses;
};

// CPU time of the whole process (every thread), user and system.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int retryLines(const QStringList &trace)
{
    int n = 0;
    for (const QString &l : trace)
        n += l.startsWith(QLatin1String("Retry:"));
    return n;
}

} // namespace

class TestLinkPty : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void conversation();
    void registerAt38400FoundAtAttempt3();
    void firstAnswerAtAttempt10();
    void busyRegister_data();
    void busyRegister();
    void silentDisconnect();
    void transactRetriesOverTheLine();
    void hangUpMidPageEndsTheWait();
    void testCommandPasses();
    void testCommandAgainstSilentLine();
    void testCommandCancelled();

private:
    bool startSim(const SimOptions &options);
    void openBus(int baudIndex = 0);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EcrSim> m_sim;
    std::unique_ptr<RegisterLink> m_bus;
};

void TestLinkPty::init()
{
    QVERIFY(startFresh(m_dir));
    m_bus = std::make_unique<RegisterLink>();
    m_bus->traceEnabled = true;
    // Long enough that a reply on a loaded machine is never taken for a lost
    // one: the tests count retries.
    m_bus->retryInterval = 2000;
    m_bus->retryCount = 3;
}

void TestLinkPty::cleanup()
{
    if (m_bus)
        m_bus->setActive(false);
    m_bus.reset();
    if (m_sim)
        m_sim->stop();
    m_sim.reset();
}

bool TestLinkPty::startSim(const SimOptions &options)
{
    m_sim = std::make_unique<EcrSim>(options);
    QString error;
    if (!m_sim->start(&error)) {
        qWarning("simulator: %s", qPrintable(error));
        return false;
    }
    m_bus->commName = m_sim->devicePath();
    return true;
}

void TestLinkPty::openBus(int baudIndex)
{
    m_bus->setBaudIndex(uint8_t(baudIndex));
    m_bus->setActive(true);
}

// open, connectRegister, a status request, disconnectRegister, close: what every command does.
void TestLinkPty::conversation()
{
    SimOptions o;
    o.modelName = "QRV SIM-1";
    o.infoValue = 480;
    o.memoryClosed = true;
    QVERIFY(startSim(o));
    openBus(0);
    QVERIFY(m_bus->isActive());
    QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
    QCOMPARE(retryLines(m_bus->traceLines), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_bus->registerInfo.data()) + 17),
             QByteArray("QRV SIM-1"));
    QCOMPARE(m_bus->registerInfo[12] | m_bus->registerInfo[13] << 8, 480); // "QRV" keeps its value

    QVERIFY(m_bus->transact(0, 0, {}));
    const QByteArray expected = m_sim->memory().statusData(true);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_bus->reply().data()), kDataSize),
             expected);

    m_bus->disconnectRegister(kRegisterNumber, kDisconnectDone);
    const SimStats s = m_sim->stats();
    QCOMPARE(s.handshakesAnswered, 1);
    QCOMPARE(s.disconnects, int(s.endCodes.size()));
    VERIFY_DISCONNECTS(s.endCodes, 0, 1);
    QCOMPARE(s.badFrames, 0);

    const QStringList trace = m_bus->traceLines;
    m_bus->setActive(false);
    QVERIFY(!m_bus->isActive());
    QCOMPARE(readFile(RegisterLink::traceFilePath()),
             (trace.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    // handshake 301 bytes, information and status 302 out / 301 in, disconnect 302 and 0x02 back
    QCOMPARE(trace.count(QStringLiteral(">>>>>>Send data<<<<<<<<")), 4);
    QCOMPARE(trace.count(QStringLiteral(">>>>>>Receive data<<<<<<<<")), 4);
    QCOMPARE(trace.count(QStringLiteral("02 ")), 2);
}

void TestLinkPty::registerAt38400FoundAtAttempt3()
{
    SimOptions o;
    o.rateIndex = 2; // 38400
    QVERIFY(startSim(o));
    openBus(1); // the PC asks for 19200
    QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
    QCOMPARE(retryLines(m_bus->traceLines), 3);
    QVERIFY(m_bus->traceLines.contains(QStringLiteral("Retry:3")));
    QCOMPARE(m_bus->port()->baudRate(), 19200);
    const SimStats s = m_sim->stats();
    QCOMPARE(s.handshakes, 4);
    QCOMPARE(s.lastHandshakeLineRate, 38400);
    QCOMPARE(uint8_t(s.lastHandshake[13]), uint8_t(1)); // the rate index the PC asked for
    QCOMPARE(s.currentRate, 19200);
    QCOMPARE(s.requestsByKind.value(SimRequest::Info), 1); // information read at the new rate
}

void TestLinkPty::firstAnswerAtAttempt10()
{
    SimOptions o;
    o.rateIndex = 3; // 57600: attempts 4 and 9
    o.firstAnswerAttempt = 10;
    QVERIFY(startSim(o));
    m_bus->handshakeWait = 400; // nine silent attempts
    openBus(0);
    QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
    QCOMPARE(retryLines(m_bus->traceLines), 9);
    QTRY_COMPARE(m_sim->stats().handshakes, 10);
    QCOMPARE(m_bus->port()->baudRate(), 9600);
}

void TestLinkPty::busyRegister_data()
{
    QTest::addColumn<bool>("stopOn55");
    QTest::addColumn<int>("handshakes");
    QTest::newRow("ten attempts") << false << 10;
    QTest::newRow("StopOn55") << true << 1;
}

void TestLinkPty::busyRegister()
{
    QFETCH(bool, stopOn55);
    QFETCH(int, handshakes);
    SimOptions o;
    o.anyRate = true;
    o.busyHandshake = true;
    QVERIFY(startSim(o));
    m_bus->handshakeWait = 2000; // every attempt is answered; only a late 0x55 would wait
    openBus(0);
    QVERIFY(!m_bus->connectRegister(kRegisterNumber, stopOn55));
    QTRY_COMPARE(m_sim->stats().handshakes, handshakes);
    QCOMPARE(m_bus->traceLines.count(QStringLiteral("55 ")), handshakes);
}

void TestLinkPty::silentDisconnect()
{
    SimOptions o;
    o.silentDisconnect = true;
    QVERIFY(startSim(o));
    openBus(0);
    QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
    m_bus->disconnectRegister(kRegisterNumber, kDisconnectBreak); // no failure all the same
    QTRY_COMPARE(m_sim->stats().disconnects, 3); // the simulator may hear the last one later
    QCOMPARE(m_sim->stats().endCodes, (QList<int>{1, 1, 1}));
}

void TestLinkPty::transactRetriesOverTheLine()
{
    SimOptions o;
    o.faults = {{SimFault::BadChecksum, SimSelector{false, SimRequest::Status, 0, 1}},
                {SimFault::WrongHeader, SimSelector{false, SimRequest::Status, 0, 1}}};
    o.noiseBefore = 5;
    o.byteByByte = true;
    o.byteGapUs = 50;
    QVERIFY(startSim(o));
    // Only the two faults may cost a retry (the wrong header by its time-out):
    // a reply sent byte by byte can outlast the usual test time-out on a busy
    // machine.
    m_bus->retryInterval = 3000;
    openBus(4);
    QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
    m_bus->traceLines.clear();
    QVERIFY(m_bus->transact(0, 0, {}));
    QCOMPARE(retryLines(m_bus->traceLines), 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_bus->reply().data()), kDataSize),
             m_sim->memory().statusData(true));
}

// The register's side of the line closes while a page is awaited (a pty
// master closed, an adapter that hangs up). With the Summary's 50 s reply
// time-out the wait must end at once and must not burn the CPU meanwhile.
void TestLinkPty::hangUpMidPageEndsTheWait()
{
    QVERIFY(startSim(SimOptions()));
    m_bus->retryInterval = 50000;
    m_bus->retryCount = 20;
    openBus(0);
    QVERIFY(m_bus->connectRegister(kRegisterNumber, false));
    m_sim->update([](SimOptions &opt) { opt.silent = true; });

    QElapsedTimer sinceHangUp;
    double cpuAtHangUp = 0;
    QTimer::singleShot(300, m_bus.get(), [&] {
        m_sim->stop(); // closes the master side
        cpuAtHangUp = cpuSeconds();
        sinceHangUp.start();
    });
    QVERIFY(!m_bus->transact(0, 0, {}));
    QVERIFY(sinceHangUp.isValid());
    const qint64 ms = sinceHangUp.elapsed();
    const double cpu = cpuSeconds() - cpuAtHangUp;
    qInfo("hang-up: wait ended after %lld ms, %.3f s CPU", ms, cpu);
    QVERIFY2(ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QVERIFY2(cpu < 1.0, qPrintable(QStringLiteral("%1 s CPU").arg(cpu)));
    QVERIFY(m_bus->isAborted());

    // The goodbye and the close run through as well, and the trace is written.
    m_bus->disconnectRegister(kRegisterNumber, kDisconnectDone);
    QVERIFY(sinceHangUp.elapsed() < 5000);
    m_bus->setActive(false);
    QVERIFY(QFile::exists(RegisterLink::traceFilePath()));
}

void TestLinkPty::testCommandPasses()
{
    QVERIFY(startSim(SimOptions()));
    RecordingSink sink;
    QCOMPARE(runTestCommand(*m_bus, sink, m_sim->devicePath(), 0), TestOutcome::Passed);
    QCOMPARE(sink.statuses,
             (QStringList{QStringLiteral("N:Connect..."), QStringLiteral("N:Disconnect...")}));
    QVERIFY(sink.closed);
    QVERIFY(!m_bus->isActive());
    const QByteArray log = readFile(RegisterLink::traceFilePath());
    QVERIFY(log.startsWith(">>>>>>Send data<<<<<<<<\r\n03 "));
    QVERIFY(log.endsWith(">>>>>>Receive data<<<<<<<<\r\n02 \r\n\r\n"));
}

void TestLinkPty::testCommandAgainstSilentLine()
{
    SimOptions o;
    o.silent = true;
    QVERIFY(startSim(o));
    m_bus->handshakeWait = 60;
    texts().connectText = QStringLiteral("Verbinden");
    texts().errorText = QStringLiteral("Fehler");
    RecordingSink sink;
    QCOMPARE(runTestCommand(*m_bus, sink, m_sim->devicePath(), 0), TestOutcome::ConnectFailed);
    QCOMPARE(sink.statuses, (QStringList{QStringLiteral("N:Verbinden..."),
                                         QStringLiteral("E:Verbinden...Fehler")}));
    QCOMPARE(sink.acknowledgeWaits, 1);
    QVERIFY(!sink.closed);
    QVERIFY(!m_bus->isActive());
    QTRY_COMPARE(m_sim->stats().handshakes, 10); // the simulator may hear the last one later
    QCOMPARE(m_sim->stats().disconnects, 0);     // no disconnect after a failed connect
    QCOMPARE(retryLines(QString::fromLatin1(readFile(RegisterLink::traceFilePath()))
                            .split(QStringLiteral("\r\n"))),
             9);
}

// Cancel: the sink closes and the link aborts; no error text, port closed.
void TestLinkPty::testCommandCancelled()
{
    SimOptions o;
    o.silent = true;
    QVERIFY(startSim(o));
    m_bus->handshakeWait = 10000; // however late the Cancel comes, it meets the first attempt
    RecordingSink sink;
    QTimer::singleShot(300, m_bus.get(), [&] {
        sink.state = ProgressState::Closed;
        m_bus->abort();
    });
    QCOMPARE(runTestCommand(*m_bus, sink, m_sim->devicePath(), 0), TestOutcome::ConnectFailed);
    QCOMPARE(sink.statuses, QStringList{QStringLiteral("N:Connect...")});
    QCOMPARE(m_sim->stats().handshakes, 1);
    QVERIFY(!m_bus->isActive());
    QVERIFY(QFile::exists(RegisterLink::traceFilePath()));
}

QTEST_GUILESS_MAIN(TestLinkPty)
#include "tst_linkpty.moc"
