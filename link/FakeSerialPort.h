#pragma once

#include "link/SerialPort.h"

#include <QElapsedTimer>
#include <QList>
#include <QQueue>
#include <functional>

class QTimer;

namespace fm {

// A scripted line for tests. Writes are recorded with the line settings in
// force; each write is reported done on a later turn of the event loop (or
// when the test says so); replies are delivered in chunks of any size, one
// chunk per turn of the event loop, after an optional delay.
class FakeSerialPort : public SerialPort
{
    Q_OBJECT
public:
    struct Write
    {
        QByteArray bytes;
        int baudRate;
        Parity parity;
        qint64 atMs; // since the port was created
    };

    explicit FakeSerialPort(QObject *parent = nullptr);
    ~FakeSerialPort() override;

    bool open(const QString &device, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    void write(const QByteArray &bytes) override;
    void setBaudRate(int rate) override { m_baudRate = rate; }
    void setParity(Parity parity) override { m_parity = parity; }
    int baudRate() const override { return m_baudRate; }
    Parity parity() const override { return m_parity; }
    OpenError openError() const override { return m_openError; }
    QString errorString() const override { return m_errorString; }

    // --- Scripting ---------------------------------------------------------
    // Makes the next opens fail with this reason (NoError: succeed again).
    void failOpenWith(OpenError error, const QString &message);
    // Called for every write, after it has been recorded; may queue replies.
    std::function<void(FakeSerialPort &port, const QByteArray &written)> onWrite;
    // While held, writes are not reported done until releaseWriteDone().
    void holdWriteDone(bool hold) { m_holdWriteDone = hold; }
    void releaseWriteDone();
    // Queues bytes for delivery in chunks of chunkSize (0: one chunk) after delayMs.
    void reply(const QByteArray &bytes, int chunkSize = 0, int delayMs = 0);
    // Delivers a chunk synchronously, from inside the caller.
    void deliverNow(const QByteArray &bytes) { emit dataReceived(bytes); }
    // Chunks queued but not yet delivered are dropped.
    void dropPending();
    // The adapter pulled out: the port closes under the link and says so.
    void loseLine();

    // --- Records -------------------------------------------------------------
    QList<Write> writes;
    QString openedDevice;
    LineSettings openedSettings;
    int openCount = 0;
    int closeCount = 0;
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void pump();

    bool m_open = false;
    int m_baudRate = 9600;
    Parity m_parity = NoParity;
    OpenError m_openError = NoError;
    QString m_errorString;
    OpenError m_failWith = NoError;
    QString m_failMessage;
    bool m_holdWriteDone = false;
    int m_unreported = 0;
    QQueue<QByteArray> m_chunks;
    QTimer *m_pump;
    QElapsedTimer m_clock;
    quint64 m_generation = 0;
};

} // namespace fm
