/*
 * Creates a pseudo-terminal pair and holds both ends until close() or destruction. open() stores
 * the master, the slave and the path only once the slave has been opened, so a failed call leaves
 * the object closed. makeRaw() works on the stored slave and does nothing before it is set, which
 * is why open() calls it last.
 */
#include "tools/ecrsim/Pty.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace fm {

namespace {

QString systemError(const char *what)
{
    // errno is read here, so callers build this text before ::close(), which may change it.
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

Pty::~Pty()
{
    close();
}

bool Pty::open(QString *error)
{
    // A second open() releases the earlier pair first; otherwise its descriptors would leak.
    close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0) {
        if (error)
            *error = systemError("posix_openpt");
        return false;
    }
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        if (error)
            *error = systemError("grantpt/unlockpt");
        ::close(master);
        return false;
    }
    char name[128] = {};
    if (ptsname_r(master, name, sizeof name) != 0) {
        if (error)
            *error = systemError("ptsname");
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        if (error)
            *error = systemError("open slave");
        ::close(master);
        return false;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slave = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    makeRaw();
    return true;
}

void Pty::close()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    m_slavePath.clear();
}

void Pty::makeRaw()
{
    if (m_slave < 0)
        return;
    termios t{};
    if (tcgetattr(m_slave, &t) != 0)
        return;
    // The output rate read here is written back for both directions, so going raw leaves the rate
    // that slaveSpeed() reports as it was.
    const speed_t speed = cfgetospeed(&t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(m_slave, TCSANOW, &t);
}

int Pty::slaveSpeed() const
{
    termios t{};
    // The slave is asked only when the query on the master fails.
    if (m_master < 0 || (tcgetattr(m_master, &t) != 0 && tcgetattr(m_slave, &t) != 0))
        return 0;
    return speedToRate(cfgetospeed(&t));
}

void Pty::discardPendingToSlave()
{
    if (m_slave < 0)
        return;
    tcflush(m_slave, TCIFLUSH);
    // Bytes still on their way through the kernel escape the flush; a read
    // waits for them to land, and takes them away too.
    char buf[4096];
    // The slave was opened non-blocking, so an empty queue makes read() return -1 and ends the
    // loop instead of hanging.
    while (::read(m_slave, buf, sizeof buf) > 0) {
    }
}

int Pty::speedToRate(unsigned long speedConstant)
{
    switch (speed_t(speedConstant)) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

} // namespace fm
