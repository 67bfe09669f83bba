/*
 * Imitates a serial port in memory: writes are logged, scripted replies are cut into chunks, and a
 * zero-interval timer emits one chunk per timeout. Writes awaiting their done report are merely
 * counted, so one writeDone can cover several. Closing an open port or calling dropPending()
 * advances a generation number, which tells a delayed reply that it is out of date.
 */
#include "link/FakeSerialPort.h"

#include <QPointer>
#include <QTimer>

namespace fm {

FakeSerialPort::FakeSerialPort(QObject *parent) : SerialPort(parent), m_pump(new QTimer(this))
{
    m_pump->setInterval(0);
    connect(m_pump, &QTimer::timeout, this, &FakeSerialPort::pump);
    m_clock.start();
}

FakeSerialPort::~FakeSerialPort() = default;

void FakeSerialPort::failOpenWith(OpenError error, const QString &message)
{
    m_failWith = error;
    m_failMessage = message;
}

// Device and settings are recorded even when the open is scripted to fail; a port still open is
// closed first and counts in closeCount.
bool FakeSerialPort::open(const QString &device, const LineSettings &settings)
{
    close();
    openedDevice = device;
    openedSettings = settings;
    m_baudRate = settings.baudRate;
    m_parity = settings.parity;
    if (m_failWith != NoError) {
        m_openError = m_failWith;
        m_errorString = m_failMessage;
        return false;
    }
    m_openError = NoError;
    m_errorString.clear();
    m_open = true;
    ++openCount;
    return true;
}

void FakeSerialPort::close()
{
    if (!m_open)
        return;
    m_open = false;
    ++closeCount;
    dropPending();
}

void FakeSerialPort::loseLine()
{
    if (!m_open)
        return;
    close();
    emit lineLost();
}

void FakeSerialPort::write(const QByteArray &bytes)
{
    writes.append({bytes, m_baudRate, m_parity, m_clock.elapsed()});
    ++m_unreported;
    if (!m_holdWriteDone)
        releaseWriteDone();
    if (onWrite)
        onWrite(*this, bytes);
}

void FakeSerialPort::releaseWriteDone()
{
    // Reported on a later turn of the event loop, as a real port does.
    QTimer::singleShot(0, this, [this] {
        if (m_unreported <= 0)
            return;
        // Zeroing the count lets one signal stand for all writes so far: after two quick writes
        // the second timer finds 0 and stays silent.
        m_unreported = 0;
        emit writeDone();
    });
}

void FakeSerialPort::reply(const QByteArray &bytes, int chunkSize, int delayMs)
{
    const quint64 generation = m_generation;
    auto enqueue = [this, bytes, chunkSize, generation] {
        if (generation != m_generation)
            return;
        // Ten bytes with chunkSize 4 go out as 4, 4 and 2; chunkSize 0 sends all ten at once.
        const int step = chunkSize > 0 ? chunkSize : qMax<int>(1, int(bytes.size()));
        for (int i = 0; i < bytes.size(); i += step)
            m_chunks.enqueue(bytes.mid(i, step));
        if (!m_pump->isActive())
            m_pump->start();
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, Qt::PreciseTimer, this, enqueue);
    else
        enqueue();
}

void FakeSerialPort::dropPending()
{
    ++m_generation;
    m_chunks.clear();
    m_pump->stop();
}

void FakeSerialPort::pump()
{
    if (m_chunks.isEmpty()) {
        m_pump->stop();
        return;
    }
    const QByteArray chunk = m_chunks.dequeue();
    // Stopped ahead of the signal, so a receiver that calls reply() can start the timer again.
    if (m_chunks.isEmpty())
        m_pump->stop();
    emit dataReceived(chunk);
}

} // namespace fm
