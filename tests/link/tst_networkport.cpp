// The network port's pieces: port names, the Telnet codec, and the RFC 2217
// client against a scripted server that shows what reached it, in order.

#include "base/Messages.h"
#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "jobs/UploadFlow.h"
#include "link/NetPortName.h"
#include "link/NetworkSerialPort.h"
#include "link/RegisterLink.h"
#include "link/Telnet.h"
#include "store/ReportLines.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fm;

namespace {

// Builds a byte array from plain numbers, so Telnet codes such as 255 can be written in decimal.
// Each value is appended as one char, so a 0 in the middle is kept and does not end the array.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out += char(b);
    return out;
}

// One client, served on a thread: agrees to COM-PORT-OPTION and binary mode,
// acknowledges the line settings (the modem lines only when asked to), keeps
// everything it got and sends what the test queues.
class ScriptedServer
{
public:
    // The socket is bound and listening before the thread starts and before the constructor
    // returns, so a test may connect at once, even if the thread has not reached accept yet.
    explicit ScriptedServer(bool ackModemLines)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // sin_port is still 0 here, so bind picks a free port. getsockname writes the chosen one
        // back into a, which is why port can be read only after this call.
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), size) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            qFatal("cannot listen");
        port = ntohs(a.sin_port);
        m_thread = std::thread([this, ackModemLines] { serve(ackModemLines); });
    }
    // Order matters: m_stop ends both loops in serve, the join waits until the thread no longer
    // uses the members, and only then is the listening socket closed.
    ~ScriptedServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    // Returns a copy taken under the lock, because the server thread may be appending at the same
    // moment. A test that expects more bytes has to poll this again.
    QByteArray received()
    {
        QMutexLocker lock(&m_lock);
        return m_received;
    }
    // Only queues: serve sends the bytes on its next round, and they stay queued while no client
    // is connected. They go out as they are, so a test that wants a data byte 255 on a Telnet line
    // doubles it itself.
    void send(const QByteArray &b)
    {
        QMutexLocker lock(&m_lock);
        m_toSend += b;
    }
    void hangUp() { m_hangUp = true; }

    quint16 port = 0;

private:
    // Runs on the server thread. It waits for one client, then repeats a round: read what has
    // come, answer the complete commands, add what the test queued, send it all.
    void serve(bool ackModemLines)
    {
        pollfd p{m_listen, POLLIN, 0};
        // poll returns 0 on a time-out, so the loop wakes every 20 ms to look at m_stop. A bare
        // accept would block the destructor's join if a test never connected.
        while (!m_stop && ::poll(&p, 1, 20) == 0) {
        }
        if (m_stop)
            return;
        const int c = ::accept(m_listen, nullptr, nullptr);
        QByteArray pending; // not yet looked at for commands
        while (!m_stop && !m_hangUp) {
            pollfd q{c, POLLIN, 0};
            // The 10 ms time-out also limits how long queued bytes or a hang-up wait while the
            // client is silent.
            if (::poll(&q, 1, 10) > 0) {
                char buf[512];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                // 0 means that the client closed the connection, a negative value an error; both
                // end the service.
                if (n <= 0)
                    break;
                QMutexLocker lock(&m_lock);
                m_received.append(buf, n);
                pending.append(buf, n);
            }
            QByteArray reply;
            // Answers: to WILL COM-PORT, and to each COM-PORT command.
            int at;
            // Answers DO COM-PORT, WILL binary and DO binary in one go. Everything up to the match
            // is dropped from pending; m_received still keeps it for the test.
            while ((at = pending.indexOf(bytes({255, 251, 44}))) >= 0) {
                reply += bytes({255, 253, 44, 255, 251, 0, 255, 253, 0});
                pending.remove(0, at + 3);
            }
            // For 255 250 44 1 0 0 37 128 255 240, at is 0 and end is 8, so the payload is the
            // five bytes 1 0 0 37 128 and ten bytes leave pending.
            while ((at = pending.indexOf(bytes({255, 250, 44}))) >= 0) {
                const int end = pending.indexOf(bytes({255, 240}), at);
                // The end of the command has not arrived yet. It stays in pending and is looked at
                // again after the next read.
                if (end < 0)
                    break;
                QByteArray payload = pending.mid(at + 3, end - at - 3);
                pending.remove(0, end + 2);
                // Command 5 with a value below 8 is not counted as a modem line and is
                // acknowledged even when ackModemLines is false, so only the modem lines go
                // without an answer.
                const bool modemLine =
                    uint8_t(payload[0]) == 5 && payload.size() > 1 && uint8_t(payload[1]) >= 8;
                if (modemLine && !ackModemLines)
                    continue;
                // An acknowledgement carries the command code plus 100 and the value unchanged:
                // command 1 (the rate) is answered as 101.
                payload[0] = char(uint8_t(payload[0]) + 100);
                reply += bytes({255, 250, 44}) + telnet::escape(payload) + bytes({255, 240});
            }
            {
                // Taken and cleared under one lock, so bytes queued by the test meanwhile are
                // neither lost nor sent twice.
                QMutexLocker lock(&m_lock);
                reply += m_toSend;
                m_toSend.clear();
            }
            if (!reply.isEmpty())
                ::send(c, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        }
        ::close(c);
    }

    int m_listen = -1;
    std::thread m_thread;
    // The two flags are set by the test thread and read by the server thread without m_lock, hence
    // atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hangUp{false};
    // Guards m_received and m_toSend, the two buffers that both threads touch.
    QMutex m_lock;
    QByteArray m_received;
    QByteArray m_toSend;
};

// Shows what the flow shows; presses Cancel once the connection wait is shown.
class CancellingSink : public ProgressSink
{
public:
    explicit CancellingSink(RegisterLink &bus) : m_bus(bus) {}
    QStringList shown;
    // The only source of progressState: true reads as Working, false as Closed.
    bool open = false;
    void show() override { open = true; }
    void close() override { open = false; }
    void showStatus(bool, const QString &text) override
    {
        shown << text;
        // The zero timer fires only once control is back in an event loop, so the Cancel comes
        // after showStatus has returned, during the wait itself. With m_bus as its context, the
        // call is dropped if the link is gone by then.
        if (text.startsWith(QLatin1String("Connecting to ")))
            QTimer::singleShot(0, &m_bus, [this] {
                // Set before the abort, so that whoever asks for the state as a result of it
                // already sees a closed window.
                open = false;
                m_bus.abort();
            });
    }
    void setMargin(int) override {}
    void setProgress(int) override {}
    ProgressState progressState() const override
    {
        return open ? ProgressState::Working : ProgressState::Closed;
    }
    // Returns at once: nobody is there to acknowledge, and a wait would hang the test.
    void waitForAcknowledge() override {}

private:
    RegisterLink &m_bus;
};

} // namespace

// The name and decoder tests are driven by tables and need no connection. The others open real
// loopback connections to listeners on ports the system picks, so they do not depend on a fixed
// port being free.
class TestNetworkPort : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("hostPort");
        QTest::newRow("rfc2217 address")
            << "rfc2217://192.168.1.20:4001" << int(NetPortName::Rfc2217) << "192.168.1.20" << 4001
            << "192.168.1.20:4001";
        QTest::newRow("tcp name, upper case")
            << "TCP://ecr-box.shop.lan:3001" << int(NetPortName::RawTcp) << "ecr-box.shop.lan"
            << 3001 << "ecr-box.shop.lan:3001";
        // The brackets are not part of the host, but hostPort() puts them back, since the address
        // itself contains colons.
        QTest::newRow("ipv6") << "rfc2217://[::1]:2217" << int(NetPortName::Rfc2217) << "::1"
                              << 2217 << "[::1]:2217";
        // A refused name leaves the host empty and the port 0, which hostPort() renders as ":0";
        // the refused rows below expect the same.
        QTest::newRow("device") << "/dev/ttyUSB0" << int(NetPortName::NotNetwork) << "" << 0
                                << ":0";
        QTest::newRow("COM name") << "COM1" << int(NetPortName::NotNetwork) << "" << 0 << ":0";
        QTest::newRow("no port") << "rfc2217://host" << int(NetPortName::NotNetwork) << "" << 0
                                 << ":0";
        QTest::newRow("port 0") << "tcp://host:0" << int(NetPortName::NotNetwork) << "" << 0
                                << ":0";
        // One above 65535, the largest 16-bit port; a plain narrowing would turn it into 0.
        QTest::newRow("port too big")
            << "tcp://host:65536" << int(NetPortName::NotNetwork) << "" << 0 << ":0";
        QTest::newRow("ipv6 unbracketed")
            << "tcp://::1:2217" << int(NetPortName::NotNetwork) << "" << 0 << ":0";
        QTest::newRow("path after port")
            << "tcp://host:23/x" << int(NetPortName::NotNetwork) << "" << 0 << ":0";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, hostPort);
        QString error;
        const NetPortName n = parseNetPortName(name, &error);
        QCOMPARE(int(n.kind), kind);
        QCOMPARE(n.host, host);
        QCOMPARE(int(n.port), port);
        QCOMPARE(n.hostPort(), hostPort);
        // A name that starts like a network port and is not one says why.
        QCOMPARE(!error.isEmpty(), isNetPortName(name) && !n.isValid());
    }

    // What arrives is split at every byte, so that no state is lost
    // between reads; the result must not depend on the split.
    void decoder_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("events"); // verb, option per event; 250 then payload size
        QTest::newRow("plain data") << bytes({1, 2, 0x80}) << bytes({1, 2, 0x80}) << QByteArray();
        QTest::newRow("doubled IAC is one data byte")
            << bytes({0x02, 255, 255, 0x03}) << bytes({0x02, 255, 0x03}) << QByteArray();
        QTest::newRow("negotiation amid data") << bytes({0x41, 255, 253, 44, 0x42, 255, 251, 0})
                                               << bytes({0x41, 0x42}) << bytes({253, 44, 251, 0});
        // The payload is 101 0 0 255, so its size is 4: the doubled 255 counts once, and the third
        // 255 in a row begins the closing 255 240.
        QTest::newRow("subnegotiation with doubled IAC")
            << bytes({255, 250, 44, 101, 0, 0, 255, 255, 255, 240, 0x43}) << bytes({0x43})
            << bytes({250, 44, 4});
        QTest::newRow("one-byte commands dropped")
            << bytes({255, 241, 0x44, 255, 249}) << bytes({0x44}) << QByteArray();
    }
    void decoder()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, events);
        // 1000 is longer than every input, so that pass feeds it whole. Each pass starts with a
        // new decoder, while got and out collect over all its feeds.
        for (const int chunk : {1, 2, 3, 1000}) {
            telnet::Decoder d;
            QList<telnet::Event> got;
            QByteArray out;
            for (int i = 0; i < input.size(); i += chunk)
                out += d.feed(input.mid(i, chunk), &got);
            QCOMPARE(out, data);
            QByteArray seen;
            for (const telnet::Event &e : got) {
                seen += char(e.verb);
                seen += char(e.option);
                if (e.verb == telnet::kSb)
                    seen += char(e.payload.size());
            }
            QCOMPARE(seen, events);
        }
        // Each 255 must come out twice and no other may appear; rows without one compare 0 with 0.
        QCOMPARE(telnet::escape(data).count(char(255)), 2 * data.count(char(255)));
    }

    // Against a server that never acknowledges the modem lines: the open
    // goes on after the wait and the trace says so; a rate change is in the
    // stream before the next data byte; IAC is doubled going out and undone
    // coming in.
    void rfc2217Stream()
    {
        ScriptedServer server(false);
        NetworkSerialPort port;
        QStringList notes;
        // The slots are connected before open because the note about the modem lines is given
        // while the port is opening.
        connect(&port, &SerialPort::traceNote, this, [&](const QString &l) { notes << l; });
        QByteArray got;
        connect(&port, &SerialPort::dataReceived, this, [&](const QByteArray &b) { got += b; });
        QSignalSpy written(&port, &SerialPort::writeDone);
        SerialPort::LineSettings line;
        line.baudRate = 9600;
        line.parity = SerialPort::EvenParity;
        QVERIFY2(port.open(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port), line),
                 qPrintable(port.errorString()));
        QVERIFY2(notes.join('\n').contains("did not acknowledge DTR off, RTS on"),
                 qPrintable(notes.join('\n')));
        // The settings as sent: 9600 bit/s, 8 bits, even parity, 1 stop bit.
        const QByteArray start = server.received();
        // The rate is sent as four bytes, high byte first: 0x25 * 256 + 0x80 = 9600.
        QVERIFY(start.contains(bytes({255, 250, 44, 1, 0, 0, 0x25, 0x80, 255, 240})));
        QVERIFY(start.contains(bytes({255, 250, 44, 2, 8, 255, 240})));
        QVERIFY(start.contains(bytes({255, 250, 44, 3, 3, 255, 240})));
        QVERIFY(start.contains(bytes({255, 250, 44, 4, 1, 255, 240})));

        port.setBaudRate(19200);
        port.write(bytes({0x02, 255, 0x03}));
        QTRY_COMPARE(written.size(), 1);
        const QByteArray frame = bytes({0x02, 255, 255, 0x03});
        QTRY_VERIFY(server.received().contains(frame));
        const QByteArray all = server.received();
        // 0x4B * 256 = 19200.
        const qsizetype rateAt = all.indexOf(bytes({255, 250, 44, 1, 0, 0, 0x4B, 0x00, 255, 240}));
        // The command must begin after all that was received at the open. A missing one gives -1
        // and fails here too, as start is not empty.
        QVERIFY(rateAt > start.size() - 1);
        QVERIFY(rateAt < all.indexOf(frame));
        QCOMPARE(port.baudRate(), 19200);

        // 255 255 stands for one data byte and 255 241 is a command without data, so three bytes
        // remain of the six.
        server.send(bytes({0x41, 255, 255, 255, 241, 0x42}));
        QTRY_COMPARE(got, bytes({0x41, 255, 0x42}));

        // The server goes away: a line lost, the port closed.
        QSignalSpy lost(&port, &SerialPort::lineLost);
        server.hangUp();
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(!port.isOpen());
    }

    // The report window's Cancel during the connection wait (a listener
    // whose backlog is full never answers): the progress shows the wait, the
    // open ends as cancelled, without an error box, before the wait runs out.
    void cancelDuringConnectionWait()
    {
        // Declared before bus, so the directory still exists when the link is destroyed.
        QTemporaryDir dir;
        setAppDir(dir.path());
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&a), size) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0);
        std::vector<int> fillers;
        // A backlog of 0 can still take a connection, so these two fill the queue, which nobody
        // accepts from. They are non-blocking because a connect that finds it full would otherwise
        // hold up the test itself.
        for (int i = 0; i < 2; ++i) {
            fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            ::connect(fillers.back(), reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        // Makes the count at the end cover this upload alone.
        Messages::clear();
        RegisterLink bus;
        CancellingSink sink(bus);
        ReportLines lines;
        UploadJob job{bus, sink, lines};
        // Stands in for the range dialog: returning true with a range filled in lets the upload go
        // on to opening the port.
        job.execute = [](UploadRange &r) {
            r.reportFileName = QStringLiteral("n_1_2.txt");
            r.rangeType = kRangeByZ;
            r.zFrom = 1;
            r.zTo = 2;
            return true;
        };
        job.commName = QStringLiteral("rfc2217://127.0.0.1:%1").arg(ntohs(a.sin_port));
        const UploadOutcome out = uploadReport(UploadKind::Detail, job);
        // Closed before the checks, because a failing QCOMPARE returns from the function at once.
        for (int c : fillers)
            ::close(c);
        ::close(fd);
        // value(0) gives an empty string if nothing was shown, so the test fails cleanly instead
        // of reading past the list.
        QCOMPARE(sink.shown.value(0),
                 QStringLiteral("Connecting to 127.0.0.1:%1...").arg(ntohs(a.sin_port)));
        QCOMPARE(out.result, UploadOutcome::OpenFailed);
        QVERIFY(out.cancelled);
        QCOMPARE(bus.port()->openError(), SerialPort::OpenCancelled);
        QCOMPARE(Messages::shown().size(), 0);
        QVERIFY(!bus.isActive());
    }

    // Raw TCP: bytes as they are, and the rate the server's.
    void rawTcpPassesBytes()
    {
        ScriptedServer server(true);
        NetworkSerialPort port;
        SerialPort::LineSettings line;
        line.baudRate = 38400;
        QVERIFY(port.open(QStringLiteral("tcp://127.0.0.1:%1").arg(server.port), line));
        port.setBaudRate(9600);
        // The rate given at the open still stands; the call above changed nothing.
        QCOMPARE(port.baudRate(), 38400);
        port.write(bytes({0x02, 255, 0x03}));
        // Compares the whole stream, so it also proves that neither the open nor setBaudRate sent
        // any Telnet bytes and that the 255 was not doubled.
        QTRY_COMPARE(server.received(), bytes({0x02, 255, 0x03}));
    }
};

// Runs with a QCoreApplication: the signals and timers need its event loop, but no display.
QTEST_GUILESS_MAIN(TestNetworkPort)
#include "tst_networkport.moc"
