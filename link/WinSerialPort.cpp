#include "link/WinSerialPort.h"

#include <QRegularExpression>
#include <QTimer>
#include <QWinEventNotifier>

namespace fm {

namespace {
constexpr DWORD kReadChunk = 4096;

BYTE toWin32(SerialPort::Parity parity)
{
    switch (parity) {
    case SerialPort::OddParity:
        return ODDPARITY;
    case SerialPort::EvenParity:
        return EVENPARITY;
    case SerialPort::MarkParity:
        return MARKPARITY;
    case SerialPort::SpaceParity:
        return SPACEPARITY;
    case SerialPort::NoParity:
        break;
    }
    return NOPARITY;
}

// A read ends once the line has been quiet for about two character times
// after the first byte; before that it waits as long as it takes.
COMMTIMEOUTS timeoutsFor(int baudRate)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = DWORD(qMax(1, 20000 / qMax(1, baudRate)));
    return t;
}

QString messageFor(DWORD error)
{
    return qt_error_string(int(error));
}
} // namespace

WinSerialPort::WinSerialPort(QObject *parent) : SerialPort(parent), m_drainTimer(new QTimer(this))
{
    m_readIo.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_writeIo.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_readNotifier = new QWinEventNotifier(m_readIo.hEvent, this);
    m_writeNotifier = new QWinEventNotifier(m_writeIo.hEvent, this);
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QWinEventNotifier::activated, this, &WinSerialPort::onReadDone);
    connect(m_writeNotifier, &QWinEventNotifier::activated, this, &WinSerialPort::onWriteDone);
    m_drainTimer->setSingleShot(true);
    connect(m_drainTimer, &QTimer::timeout, this, &WinSerialPort::checkDrained);
}

WinSerialPort::~WinSerialPort()
{
    close();
    delete m_readNotifier;
    delete m_writeNotifier;
    CloseHandle(m_readIo.hEvent);
    CloseHandle(m_writeIo.hEvent);
}

QString WinSerialPort::win32DeviceName(const QString &device)
{
    // CreateFile finds COM1 to COM9 under their bare names only; the device
    // namespace prefix reaches every port.
    static const QRegularExpression com(QStringLiteral("^COM\\d+$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (com.match(device).hasMatch())
        return QStringLiteral("\\\\.\\") + device.toUpper();
    return device;
}

SerialPort::OpenError WinSerialPort::openErrorFor(DWORD win32Error)
{
    switch (win32Error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_DEV_NOT_EXIST:
        return NotFound;
    // Windows opens a port for one program at a time; another one asking gets
    // "access denied". Ports carry no per-user rights there.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return InUse;
    default:
        return OtherError;
    }
}

bool WinSerialPort::open(const QString &device, const LineSettings &settings)
{
    close();
    m_openError = NoError;
    m_errorString.clear();
    m_settings = settings;
    m_queued.clear();

    const QString name = win32DeviceName(device);
    m_handle =
        CreateFileW(reinterpret_cast<const wchar_t *>(name.utf16()), GENERIC_READ | GENERIC_WRITE,
                    0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_openError = openErrorFor(error);
        m_errorString = messageFor(error);
        return false;
    }
    // Opened, but the line cannot be used: the handle goes, the system says why.
    const auto giveUp = [this] {
        const DWORD error = GetLastError();
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        m_openError = OtherError;
        m_errorString = messageFor(error);
        return false;
    };
    COMMTIMEOUTS timeouts = timeoutsFor(m_settings.baudRate);
    // Not a serial port (a file, a printer), or a driver that refuses the line.
    if (!applyLineSettings() || !SetCommTimeouts(m_handle, &timeouts))
        return giveUp();
    SetupComm(m_handle, kReadChunk, kReadChunk);
    PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (!startRead())
        return giveUp();
    return true;
}

bool WinSerialPort::applyLineSettings()
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_handle, &dcb))
        return false;
    dcb.BaudRate = DWORD(m_settings.baudRate);
    dcb.ByteSize = 8;
    dcb.StopBits = ONESTOPBIT;
    dcb.Parity = toWin32(m_settings.parity);
    dcb.fParity = m_settings.parity != NoParity;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // The register's interface is powered from RTS; DTR stays off.
    dcb.fDtrControl = m_settings.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = m_settings.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    return SetCommState(m_handle, &dcb);
}

// Waits for the read and the write under way to be over (cancelled first), so
// their buffers and events may be reused.
void WinSerialPort::finishIo(OVERLAPPED *io)
{
    DWORD n = 0;
    CancelIoEx(m_handle, io);
    GetOverlappedResult(m_handle, io, &n, TRUE);
    ResetEvent(io->hEvent);
}

void WinSerialPort::close()
{
    m_drainTimer->stop();
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    if (!isOpen())
        return;
    if (m_reading)
        finishIo(&m_readIo);
    if (m_writing)
        finishIo(&m_writeIo);
    m_reading = m_writing = false;
    m_queued.clear();
    m_inFlight.clear();
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

bool WinSerialPort::startRead()
{
    if (!isOpen() || m_reading)
        return isOpen();
    m_readBuffer.resize(kReadChunk);
    m_reading = true;
    // Done at once or pending: either way the event tells when it is over.
    if (!ReadFile(m_handle, m_readBuffer.data(), kReadChunk, nullptr, &m_readIo) &&
        GetLastError() != ERROR_IO_PENDING) {
        m_reading = false;
        return false;
    }
    m_readNotifier->setEnabled(true);
    return true;
}

void WinSerialPort::onReadDone()
{
    if (!m_reading)
        return;
    DWORD n = 0;
    if (!GetOverlappedResult(m_handle, &m_readIo, &n, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return; // a wake-up left over from a read already collected
        m_reading = false;
        ResetEvent(m_readIo.hEvent);
        // Cancelled by a discard, or ended on a time-out with nothing: read on.
        if (error == ERROR_OPERATION_ABORTED || error == ERROR_TIMEOUT ||
            error == ERROR_SEM_TIMEOUT) {
            if (!startRead())
                lose();
            return;
        }
        // The device is gone (an adapter pulled out, the other end of a
        // pseudo-terminal closed under Wine).
        lose();
        return;
    }
    m_reading = false;
    ResetEvent(m_readIo.hEvent);
    const QByteArray chunk = m_readBuffer.left(int(n));
    // The next read starts before anyone hears of this one: a receiver may
    // close the port or discard input.
    const bool readOn = startRead();
    if (!chunk.isEmpty())
        emit dataReceived(chunk);
    if (!readOn && isOpen())
        lose();
}

void WinSerialPort::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!isOpen()) {
        // A port gone: the bytes are lost, as on a dead line.
        QMetaObject::invokeMethod(
            this, [this] { emit writeDone(); }, Qt::QueuedConnection);
        return;
    }
    m_drainTimer->stop();
    m_queued += bytes;
    startWrite();
}

void WinSerialPort::startWrite()
{
    if (m_writing || m_queued.isEmpty() || !isOpen())
        return;
    m_inFlight = m_queued;
    m_queued.clear();
    m_writing = true;
    if (!WriteFile(m_handle, m_inFlight.constData(), DWORD(m_inFlight.size()), nullptr,
                   &m_writeIo) &&
        GetLastError() != ERROR_IO_PENDING) {
        // Nothing will go out; the link's wait runs to its time-out.
        m_writing = false;
        m_inFlight.clear();
        QMetaObject::invokeMethod(
            this, [this] { emit writeDone(); }, Qt::QueuedConnection);
        return;
    }
    m_writeNotifier->setEnabled(true);
}

void WinSerialPort::onWriteDone()
{
    if (!m_writing)
        return;
    DWORD n = 0;
    if (!GetOverlappedResult(m_handle, &m_writeIo, &n, FALSE) &&
        GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    // A failed write counts as done as well: the bytes are lost as on a dead
    // line, and the link's wait goes on to its time-out and retries.
    m_writing = false;
    m_inFlight.clear();
    ResetEvent(m_writeIo.hEvent);
    m_writeNotifier->setEnabled(false);
    if (!m_queued.isEmpty()) {
        startWrite();
        return;
    }
    checkDrained();
}

// A finished WriteFile has handed the bytes to the driver, which may still
// hold some for the line. The reply time-out counts from the end of the
// request, so wait until the driver's queue is empty (a few timer ticks).
void WinSerialPort::checkDrained()
{
    if (m_writing || !m_queued.isEmpty())
        return;
    COMSTAT status{};
    DWORD errors = 0;
    if (isOpen() && ClearCommError(m_handle, &errors, &status) && status.cbOutQue > 0) {
        // Ten bit times a byte, plus a millisecond so the last one is out.
        const qint64 ms = qint64(status.cbOutQue) * 10 * 1000 / qMax(1, m_settings.baudRate) + 1;
        m_drainTimer->start(int(qMin<qint64>(ms, 1000)));
        return;
    }
    emit writeDone();
}

void WinSerialPort::discardInput()
{
    if (!isOpen())
        return;
    // Bytes the pending read has taken in are dropped with it.
    if (m_reading) {
        finishIo(&m_readIo);
        m_reading = false;
    }
    PurgeComm(m_handle, PURGE_RXCLEAR);
    if (!startRead())
        lose();
}

void WinSerialPort::lose()
{
    const bool writing = m_writing || !m_queued.isEmpty();
    close();
    if (writing)
        QMetaObject::invokeMethod(
            this, [this] { emit writeDone(); }, Qt::QueuedConnection);
    emit lineLost();
}

void WinSerialPort::setBaudRate(int rate)
{
    m_settings.baudRate = rate;
    if (!isOpen())
        return;
    applyLineSettings();
    COMMTIMEOUTS timeouts = timeoutsFor(rate);
    SetCommTimeouts(m_handle, &timeouts);
}

void WinSerialPort::setParity(Parity parity)
{
    m_settings.parity = parity;
    if (isOpen())
        applyLineSettings();
}

} // namespace fm
