#include "link/QtSerialPort.h"

#include "link/PortHolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace fm {

namespace {
QSerialPort::Parity toQt(SerialPort::Parity parity)
{
    switch (parity) {
    case SerialPort::OddParity:
        return QSerialPort::OddParity;
    case SerialPort::EvenParity:
        return QSerialPort::EvenParity;
    case SerialPort::MarkParity:
        return QSerialPort::MarkParity;
    case SerialPort::SpaceParity:
        return QSerialPort::SpaceParity;
    case SerialPort::NoParity:
        break;
    }
    return QSerialPort::NoParity;
}

#ifdef Q_OS_UNIX
// Bytes the driver still holds for sending (0 where it cannot tell, as on a pty).
int unsentBytes(qintptr fd)
{
    int queued = 0;
    if (fd < 0 || ::ioctl(int(fd), TIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

// The other side hung up (a pty master closed, an adapter's line dropped):
// every read gives end-of-file at once, and QSerialPort keeps asking.
bool hungUp(qintptr fd)
{
    if (fd < 0)
        return false;
    pollfd p{int(fd), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
#endif
} // namespace

QtSerialPort::QtSerialPort(QObject *parent)
    : SerialPort(parent), m_port(new QSerialPort(this)), m_drainTimer(new QTimer(this))
{
    m_drainTimer->setSingleShot(true);
    connect(m_drainTimer, &QTimer::timeout, this, &QtSerialPort::checkDrained);
    connect(m_port, &QSerialPort::readyRead, this, &QtSerialPort::onReadyRead);
    connect(m_port, &QSerialPort::bytesWritten, this, &QtSerialPort::onBytesWritten);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onError(int(e)); });
}

QtSerialPort::~QtSerialPort() = default;

bool QtSerialPort::open(const QString &device, const LineSettings &settings)
{
    close();
    m_openError = NoError;
    m_errorString.clear();
    m_pending = 0;
    m_baudRate = settings.baudRate;
    m_parity = settings.parity;

    m_lowLatency = false;
    // Qt's lock file is named after the path: a by-id link and the device it
    // points at must take the same one.
    m_port->setPortName(resolvedDevicePath(device));
    m_port->setBaudRate(m_baudRate);
    m_port->setParity(toQt(m_parity));
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // A program that opened the line without a lock (picocom, a plain open())
    // would hear all this one sends, and opening would change its line
    // settings: such a line is left alone.
    if (refuseHeldLine(device))
        return false;
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_errorString = m_port->errorString();
        switch (m_port->error()) {
        case QSerialPort::DeviceNotFoundError:
            m_openError = NotFound;
            break;
        case QSerialPort::PermissionError:
            m_openError = InUse;
#ifdef Q_OS_UNIX
            // Qt reports a port held by another program the same way as a
            // port we lack the rights for; the file's access bits tell them apart.
            {
                const QString path =
                    QFileInfo(device).isAbsolute() ? device : QStringLiteral("/dev/") + device;
                if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 &&
                    errno == EACCES)
                    m_openError = PermissionDenied;
            }
#endif
            break;
        default:
            m_openError = OtherError;
            break;
        }
        m_port->clearError();
        return false;
    }
#ifdef Q_OS_LINUX
    // Exclusive: another program's plain open() now fails instead of
    // sharing the line with this one. One that opened it in between is seen
    // now, before anything is sent.
    ::ioctl(int(m_port->handle()), TIOCEXCL);
    if (refuseHeldLine(device)) {
        close();
        return false;
    }
#endif
    // USB adapters otherwise hold received bytes for up to their latency
    // timer (16 ms), twice in every exchange.
#ifdef Q_OS_UNIX
    m_lowLatency = requestLowLatency(m_port->handle());
#endif
    // The register's interface is powered from RTS; DTR stays off. A pty has
    // no modem lines, which is fine.
    m_port->setDataTerminalReady(settings.dtr);
    m_port->setRequestToSend(settings.rts);
    m_port->clearError();
    return true;
}

bool requestLowLatency(qintptr fd)
{
#ifdef Q_OS_LINUX
    serial_struct serial{};
    if (fd < 0 || ::ioctl(int(fd), TIOCGSERIAL, &serial) != 0)
        return false;
    if (serial.flags & ASYNC_LOW_LATENCY)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(int(fd), TIOCSSERIAL, &serial) != 0)
        return false;
    return ::ioctl(int(fd), TIOCGSERIAL, &serial) == 0 && (serial.flags & ASYNC_LOW_LATENCY);
#else
    Q_UNUSED(fd);
    return false;
#endif
}

bool QtSerialPort::refuseHeldLine(const QString &device)
{
    const QList<PortHolder> holders = portHolders(device);
    if (holders.isEmpty())
        return false;
    m_openError = InUse;
    m_errorString = QStringLiteral("held by %1").arg(holdersText(holders));
    return true;
}

void QtSerialPort::close()
{
    m_drainTimer->stop();
    m_pending = 0;
    if (m_port->isOpen()) {
#ifdef Q_OS_LINUX
        // The exclusive mark stays on the device while any program (a
        // simulator on its pty) keeps it open: lift it, or the next user's
        // open would fail.
        ::ioctl(int(m_port->handle()), TIOCNXCL);
#endif
        m_port->close();
    }
}

bool QtSerialPort::isOpen() const
{
    return m_port->isOpen();
}

void QtSerialPort::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_pending += bytes.size();
    if (!m_port->isOpen() || m_port->write(bytes) < 0)
        reportWriteDoneLater(); // a port gone: the bytes are lost, as on a dead line
}

void QtSerialPort::discardInput()
{
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Input);
}

// A line that has failed (an adapter pulled out) writes nothing more and never
// reports bytes written: say the write is over, so that the link's wait goes
// on to its time-out and retries instead of waiting for ever.
void QtSerialPort::onError(int error)
{
    bool lost = error == QSerialPort::ResourceError && m_port->isOpen();
#ifdef Q_OS_UNIX
    // A hang-up shows as a read error (end-of-file) on every read notice; left
    // open, the port would spin a core until the next write fails.
    if (error == QSerialPort::ReadError && m_port->isOpen() && hungUp(m_port->handle()))
        lost = true;
#endif
    if (!lost && error != QSerialPort::WriteError)
        return;
    if (lost)
        m_port->close(); // the device is gone; its read notices would only repeat the error
    if (m_pending > 0)
        reportWriteDoneLater();
    if (lost)
        emit lineLost();
}

void QtSerialPort::reportWriteDoneLater()
{
    m_pending = 0;
    m_drainTimer->stop();
    QMetaObject::invokeMethod(
        this, [this] { emit writeDone(); }, Qt::QueuedConnection);
}

void QtSerialPort::setBaudRate(int rate)
{
    m_baudRate = rate;
    m_port->setBaudRate(rate);
}

void QtSerialPort::setParity(Parity parity)
{
    m_parity = parity;
    m_port->setParity(toQt(parity));
}

void QtSerialPort::onReadyRead()
{
    const QByteArray chunk = m_port->readAll();
    if (!chunk.isEmpty())
        emit dataReceived(chunk);
}

void QtSerialPort::onBytesWritten(qint64 count)
{
    m_pending -= count;
    if (m_pending > 0)
        return;
    m_pending = 0;
    checkDrained();
}

// Written to the driver is not yet on the line: a real UART still holds up to
// a few kilobytes. The reply time-out counts from the end of the request, so
// wait until the driver's queue is empty (a few timer ticks, no polling loop).
void QtSerialPort::checkDrained()
{
    if (m_pending > 0)
        return;
#ifdef Q_OS_UNIX
    const int unsent = m_port->isOpen() ? unsentBytes(m_port->handle()) : 0;
    if (unsent > 0) {
        // Ten bit times a byte, plus a millisecond so the last one is out.
        const qint64 ms = qint64(unsent) * 10 * 1000 / qMax(1, m_baudRate) + 1;
        m_drainTimer->start(int(qMin<qint64>(ms, 1000)));
        return;
    }
#endif
    emit writeDone();
}

} // namespace fm
