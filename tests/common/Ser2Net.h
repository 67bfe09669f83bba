#pragma once

// ser2net in front of a device (a simulator's pseudo-terminal): an RFC 2217
// port and a raw TCP port on 127.0.0.1 and an RFC 2217 port on ::1, on ports
// free at start. Stopped (killed) by stop() or the destructor.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fm {

// A TCP port nobody listens on now, of the family's loopback address.
inline quint16 freeLoopbackPort(bool ipv6 = false)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    sockaddr_storage ss{};
    socklen_t size;
    if (ipv6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        size = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *a;
    }
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&ss), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &size) == 0)
        port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                          : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    ::close(fd);
    return port;
}

// Whether something listens on the TCP port (the kernel's table, so that
// looking does not open a connection, which would open the device).
inline bool tcpListening(quint16 port)
{
    const QString hex = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() > 3 && cols[1].endsWith(hex.toLatin1()) && cols[3] == "0A")
                return true;
        }
    }
    return false;
}

class Ser2Net
{
public:
    quint16 rfc2217Port = 0; // 127.0.0.1
    quint16 rawPort = 0;     // 127.0.0.1
    quint16 ipv6Port = 0;    // ::1, RFC 2217

    ~Ser2Net() { stop(); }

    static QString program()
    {
        return QStandardPaths::findExecutable(
            QStringLiteral("ser2net"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    }

    // How the server is set up: as installed (the tests: the program must
    // cope with a server nobody tuned), or the way the user documentation
    // advises for a register, whose requests wait for whole replies: no
    // character delay before the device's bytes go out, and TCP_NODELAY on
    // the accepted connection.
    enum Setup { AsInstalled, ForRegister };

    // rawSettings: the raw port's fixed line ("115200n81").
    bool start(const QString &device, const QString &rawSettings, QString *error,
               Setup setup = AsInstalled)
    {
        stop();
        if (program().isEmpty()) {
            *error = QStringLiteral("ser2net is not installed (scripts/setup.sh installs it)");
            return false;
        }
        rfc2217Port = freeLoopbackPort();
        rawPort = freeLoopbackPort();
        ipv6Port = freeLoopbackPort(true);
        const bool forRegister = setup == ForRegister;
        const QString tcp = forRegister ? QStringLiteral("tcp(nodelay)") : QStringLiteral("tcp");
        const QString options =
            QStringLiteral("  options:\n    kickolduser: true\n") +
            (forRegister ? QStringLiteral("    chardelay: false\n") : QString());
        const QString config = QStringLiteral("%YAML 1.1\n---\n"
                                              "connection: &rfc\n"
                                              "  accepter: telnet(rfc2217),%6,127.0.0.1,%1\n"
                                              "  connector: serialdev,%4,9600n81,local\n"
                                              "%7"
                                              "connection: &raw\n"
                                              "  accepter: %6,127.0.0.1,%2\n"
                                              "  connector: serialdev,%4,%5,local\n"
                                              "%7"
                                              "connection: &rfc6\n"
                                              "  accepter: telnet(rfc2217),%6,::1,%3\n"
                                              "  connector: serialdev,%4,9600n81,local\n"
                                              "%7")
                                   .arg(rfc2217Port)
                                   .arg(rawPort)
                                   .arg(ipv6Port)
                                   .arg(device, rawSettings, tcp, options);
        const QString path = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0) {
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        f.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(),
                        {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), path,
                         QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid"))});
        if (!m_process.waitForStarted()) {
            *error = QStringLiteral("ser2net did not start");
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (!(tcpListening(rfc2217Port) && tcpListening(rawPort) && tcpListening(ipv6Port))) {
            if (m_process.state() != QProcess::Running || clock.elapsed() > 30000) {
                *error = QStringLiteral("ser2net did not listen: ") +
                         QString::fromLocal8Bit(m_process.readAll());
                stop();
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Killed at once: a server box losing power, the connections dropped.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            const qint64 pid = m_process.processId();
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            m_process.waitForFinished(10000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace fm
