// fmreport against a register behind a serial device server: ser2net in front
// of the simulator's pseudo-terminal, reached over RFC 2217 and raw TCP, and
// servers and addresses that fail in each way a network can.

#include "tests/common/RunProgram.h"
#include "tests/common/Ser2Net.h"
#include "tests/common/TestFiles.h"

#include "tools/ecrsim/EcrSim.h"

#include <QDir>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <thread>

using namespace fm;

namespace {

// What one read left behind: the report file, its list entry (the path made
// relative to the program folder) and the requests the register heard.
struct ReadResult
{
    ProgramRun run;
    QByteArray report;
    QList<QByteArray> listEntry;
    QStringList heard;
};

// A listening socket on 127.0.0.1 that takes connections (the kernel does)
// and never says anything. With a full backlog a further connection is not
// answered at all.
class SilentServer
{
public:
    explicit SilentServer(bool fullBacklog = false)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), size) != 0 ||
            ::listen(m_fd, fullBacklog ? 0 : 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            qFatal("cannot listen");
        port = ntohs(a.sin_port);
        // A backlog of 0 holds one connection; the next one's SYN is dropped.
        for (int i = 0; fullBacklog && i < 2; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a);
            m_clients.push_back(c);
        }
    }
    ~SilentServer()
    {
        for (int c : m_clients)
            ::close(c);
        ::close(m_fd);
    }
    quint16 port = 0;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::vector<int> m_clients;
};

// Connections to the port that wait for the server's answer (SYN_SENT in
// the kernel's table).
int connectionsPending(quint16 port)
{
    int count = 0;
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray hex =
        QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1();
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.simplified().split(' ');
        count += cols.size() > 3 && cols[2].endsWith(hex) && cols[3] == "02";
    }
    return count;
}

} // namespace

class TestNetworkCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EcrSim> m_sim;
    Ser2Net m_server;
    QMutex m_heardLock;
    QStringList m_heard;

    void startSim(const SimOptions &o = SimOptions())
    {
        m_sim = std::make_unique<EcrSim>(o);
        {
            QMutexLocker lock(&m_heardLock);
            m_heard.clear();
        }
        m_sim->setLogger([this](const QString &line) {
            // What the register heard and answered; the port's opening and
            // closing differ between a PC and a server in front of it.
            if (line.contains(QLatin1String("port")))
                return;
            // The handshake carries the PC's clock.
            static const QRegularExpression clock(QStringLiteral("date [0-9-]+ [0-9:]+"));
            QMutexLocker lock(&m_heardLock);
            m_heard << QString(line).replace(clock, QStringLiteral("date (now)"));
        });
        QString error;
        QVERIFY2(m_sim->start(&error), qPrintable(error));
    }
    void startServer(const QString &rawSettings = QStringLiteral("9600n81"))
    {
        QString error;
        QVERIFY2(m_server.start(m_sim->devicePath(), rawSettings, &error), qPrintable(error));
    }

    QString progDir(const QString &name) const { return m_dir->filePath(name); }

    static ProgramRun fmreport(const QStringList &args, const std::function<bool()> &when = {})
    {
        return runProgram(QStringLiteral(FMREPORT_PATH), args, when, {}, 60000);
    }

    ReadResult read(const QString &dirName, const QString &port, const QString &baud,
                    const QString &command)
    {
        ReadResult r;
        const QString dir = progDir(dirName);
        r.run = fmreport({"--dir", dir, "--port", port, "--baud", baud, command, "--name", "net",
                          "--z", "0005", "0025"});
        r.report = readFile(dir + "/Report/net_0005_0025.txt");
        const QList<QByteArray> list = readFile(dir + "/data/fmList.txt").split('\n');
        if (list.size() > 1) {
            r.listEntry = list[1].split('\t');
            if (r.listEntry.size() > 2)
                r.listEntry[2].replace(QFile::encodeName(dir), "DIR");
            if (!r.listEntry.isEmpty())
                r.listEntry.removeFirst(); // the time it was read
            if (!r.listEntry.isEmpty())
                r.listEntry.removeLast();
        }
        // The simulator has served the last request before fmreport ends.
        QMutexLocker lock(&m_heardLock);
        r.heard = m_heard;
        return r;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        if (Ser2Net::program().isEmpty())
            QSKIP("ser2net is not installed (scripts/setup.sh installs it)");
    }
    void cleanup()
    {
        m_server.stop();
        if (m_sim)
            m_sim->stop();
        m_sim.reset();
    }

    // The same report read over the local pseudo-terminal and through the
    // server: the same file, list entry and requests, byte for byte.
    void sameAsLocal_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("baud");
        QTest::newRow("rfc2217 detail") << "rfc2217"
                                        << "127.0.0.1"
                                        << "detail"
                                        << "4";
        QTest::newRow("rfc2217 summary") << "rfc2217"
                                         << "127.0.0.1"
                                         << "summary"
                                         << "4";
        QTest::newRow("rfc2217 ipv6 detail") << "rfc2217"
                                             << "[::1]"
                                             << "detail"
                                             << "2";
        // Raw TCP: the server's line is at 9600 bit/s, so is the configured rate.
        QTest::newRow("tcp detail") << "tcp"
                                    << "127.0.0.1"
                                    << "detail"
                                    << "0";
        QTest::newRow("tcp summary") << "tcp"
                                     << "127.0.0.1"
                                     << "summary"
                                     << "0";
    }
    void sameAsLocal()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        QFETCH(QString, command);
        QFETCH(QString, baud);

        startSim();
        const ReadResult local = read("local", m_sim->devicePath(), baud, command);
        QCOMPARE(local.run.exitCode, 0);
        QVERIFY(!local.report.isEmpty());
        m_sim->stop();

        startSim();
        startServer();
        const quint16 port = scheme == "tcp"   ? m_server.rawPort
                             : host == "[::1]" ? m_server.ipv6Port
                                               : m_server.rfc2217Port;
        const QString name = QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);
        const ReadResult net = read("net", name, baud, command);
        QVERIFY2(net.run.exitCode == 0, net.run.err.constData());
        QCOMPARE(net.run.err, QByteArray());
        QCOMPARE(net.report, local.report);
        QCOMPARE(net.listEntry, local.listEntry);
        QCOMPARE(net.heard, local.heard);
        // The trace tells where the line went.
        const QByteArray trace = readFile(progDir("net") + "/DEBUG.LOG");
        QVERIFY2(
            trace.contains("Network: connected to " + name.mid(name.indexOf("//") + 2).toLatin1()),
            trace.left(400).constData());
    }

    // The handshake's rate search through the server: every attempt reaches
    // the register at its own rate, and the agreed rate follows.
    void rateSearchOverRfc2217()
    {
        SimOptions o;
        o.rateIndex = 3; // 57600 bit/s: heard at the fifth attempt
        startSim(o);
        startServer();
        const ProgramRun r =
            fmreport({"--dir", progDir("p"), "--port",
                      QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_server.rfc2217Port), "--baud",
                      "4", "test"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const SimStats s = m_sim->stats();
        QCOMPARE(s.handshakes, 5);
        QCOMPARE(s.handshakesAnswered, 1);
        QCOMPARE(s.lastHandshakeLineRate, 57600);
        QMutexLocker lock(&m_heardLock);
        const QStringList missed = m_heard.filter("not heard");
        QCOMPARE(missed, QStringList({"frame at 9600 bit/s not heard (register at 57600)",
                                      "frame at 9600 bit/s not heard (register at 57600)",
                                      "frame at 19200 bit/s not heard (register at 57600)",
                                      "frame at 38400 bit/s not heard (register at 57600)"}));
        // The disconnect went at the agreed rate, 115200 bit/s.
        QCOMPARE(s.disconnects, 1);
        QCOMPARE(m_heard.filter("handshake: 0x02").size(), 1);
        QVERIFY2(m_heard.filter("handshake: 0x02").constFirst().endsWith("rate now 115200"),
                 qPrintable(m_heard.join('\n')));
    }

    // Raw TCP: the rate is the server's; every attempt goes at it, and the
    // register is asked for the configured rate, which must be the server's.
    void rawTcpKeepsServerRate()
    {
        SimOptions o;
        o.rateIndex = 4;
        o.firstAnswerAttempt = 3;
        startSim(o);
        startServer(QStringLiteral("115200n81"));
        const ProgramRun r = fmreport({"--dir", progDir("p"), "--port",
                                       QStringLiteral("tcp://127.0.0.1:%1").arg(m_server.rawPort),
                                       "--baud", "4", "test"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const SimStats s = m_sim->stats();
        QCOMPARE(s.handshakes, 3);
        QCOMPARE(s.wrongRateFrames, 0);
        QCOMPARE(s.lastHandshakeLineRate, 115200);
        QCOMPARE(uint8_t(s.lastHandshake[3 + 10]), uint8_t(4));
    }

    // The server dies in the middle of the report: the read stops at once
    // (no retries waited out), nothing is saved, the list is not touched.
    void connectionDroppedMidReport()
    {
        startSim();
        startServer();
        const QString dir = progDir("p");
        const ProgramRun r =
            fmreport({"--dir", dir, "--port",
                      QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_server.rfc2217Port), "--baud",
                      "4", "detail", "--name", "n", "--z", "0001", "0400"},
                     [this] {
                         if (m_sim->stats().pagesServed < 3)
                             return false;
                         m_server.stop();
                         return false; // no signal: the program must end by itself
                     });
        // Waited out, 20 retries of 2.5 s would outlast the run's time-out.
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(QDir(dir + "/Report").entryList(QDir::Files), QStringList());
        QVERIFY(readFile(dir + "/data/fmList.txt").count('\n') <= 1); // none but the heading
        const QByteArray trace = readFile(dir + "/DEBUG.LOG");
        QVERIFY2(trace.contains("Network: connection to 127.0.0.1:") && trace.contains(" lost: "),
                 trace.right(600).constData());
    }

    // Each failure: exit status 2, a message naming HOST:PORT and why,
    // nothing saved and no list.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name does not resolve") << "unresolvable"
                                               << "cannot be found";
        QTest::newRow("refused") << "refused"
                                 << "refused the connection";
        QTest::newRow("no answer to the connection") << "backlog"
                                                     << "did not answer the connection";
        QTest::newRow("silent rfc2217 server") << "silent"
                                               << "does not work as an RFC 2217 server";
        QTest::newRow("endless negotiation") << "negotiating"
                                             << "kept negotiating";
        QTest::newRow("not telnet, closes") << "closing"
                                            << "ended the connection at once";
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        std::unique_ptr<SilentServer> server;
        std::thread talker;
        std::atomic<bool> stop{false};
        QString port;
        QString where;
        if (kind == "unresolvable") {
            port = "rfc2217://no-such-register.invalid:2217";
            where = "no-such-register.invalid";
        } else if (kind == "refused") {
            const quint16 p = freeLoopbackPort();
            port = QStringLiteral("tcp://127.0.0.1:%1").arg(p);
            where = QStringLiteral("127.0.0.1:%1").arg(p);
        } else {
            server = std::make_unique<SilentServer>(kind == "backlog");
            port = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server->port);
            where = QStringLiteral("127.0.0.1:%1").arg(server->port);
            if (kind == "negotiating" || kind == "closing") {
                const int fd = server->fd();
                const bool closing = kind == "closing";
                talker = std::thread([fd, closing, &stop] {
                    const int c = ::accept(fd, nullptr, nullptr);
                    if (c < 0)
                        return;
                    if (closing) {
                        const char text[] = "Port already in use\r\n";
                        ::send(c, text, sizeof text - 1, MSG_NOSIGNAL);
                        ::close(c);
                        return;
                    }
                    // Asks for echo for ever, whatever the answer.
                    const char will[] = {char(255), char(251), char(1)};
                    while (!stop && ::send(c, will, 3, MSG_NOSIGNAL) == 3)
                        ::usleep(1000);
                    ::close(c);
                });
            }
        }
        const QString dir = progDir("p");
        const ProgramRun r = fmreport(
            {"--dir", dir, "--port", port, "detail", "--name", "n", "--z", "0001", "0002"});
        stop = true;
        if (talker.joinable()) {
            ::shutdown(server->fd(), SHUT_RDWR);
            talker.join();
        }
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 2, r.err.constData());
        QVERIFY2(r.err.contains(where.toLatin1()), r.err.constData());
        QVERIFY2(r.err.contains(expected.toLatin1()), r.err.constData());
        QCOMPARE(QDir(dir + "/Report").entryList(QDir::Files), QStringList());
        QVERIFY(readFile(dir + "/data/fmList.txt").count('\n') <= 1); // none but the heading
    }

    // find probes network ports as it probes devices: the register behind
    // the server, a raw port that accepts and says nothing, a refused one.
    void findProbesNetworkPorts()
    {
        startSim();
        startServer();
        SilentServer silent;
        const quint16 refused = freeLoopbackPort();
        const QString rfc = QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_server.rfc2217Port);
        const QString quiet = QStringLiteral("tcp://127.0.0.1:%1").arg(silent.port);
        const QString closed = QStringLiteral("tcp://127.0.0.1:%1").arg(refused);
        const ProgramRun r = fmreport({"--dir", progDir("p"), "find", "--port", rfc, "--port",
                                       quiet, "--port", closed, "--handshake-wait", "200"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QStringList lines = QString::fromLocal8Bit(r.out).split('\n');
        QVERIFY2(lines.filter(rfc + ": register QRV SIM-1 at 9600 bit/s").size() == 1,
                 r.out.constData());
        QVERIFY2(lines.filter(quiet + ": no answer").size() == 1, r.out.constData());
        QVERIFY2(lines.filter(closed + ": ").constFirst().contains("Connection refused"),
                 r.out.constData());
    }

    // Ctrl-C while the connection waits for an answer ends the wait: the
    // command is cancelled, not failed.
    void cancelDuringConnectionWait()
    {
        SilentServer server(true);
        const QString dir = progDir("p");
        const quint16 port = server.port;
        const int before = connectionsPending(port); // the backlog's own
        const ProgramRun r =
            fmreport({"--dir", dir, "--port", QStringLiteral("rfc2217://127.0.0.1:%1").arg(port),
                      "detail", "--name", "n", "--z", "0001", "0002"},
                     [port, before] { return connectionsPending(port) > before; });
        QCOMPARE(r.status, QProcess::NormalExit);
        QVERIFY2(r.exitCode == 130, r.err.constData());
        QVERIFY2(!r.err.contains("did not answer"), r.err.constData());
        QCOMPARE(QDir(dir + "/Report").entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestNetworkCli)
#include "tst_networkcli.moc"
