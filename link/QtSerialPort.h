#pragma once

#include "link/SerialPort.h"

class QSerialPort;
class QTimer;

namespace fm {

// The line on QSerialPort. Received bytes and the write-done notice arrive on
// the thread the object lives on, from that thread's event loop.
class QtSerialPort : public SerialPort
{
    Q_OBJECT
public:
    explicit QtSerialPort(QObject *parent = nullptr);
    ~QtSerialPort() override;

    bool open(const QString &device, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray &bytes) override;
    void discardInput() override;
    void setBaudRate(int rate) override;
    void setParity(Parity parity) override;
    int baudRate() const override { return m_baudRate; }
    Parity parity() const override { return m_parity; }
    OpenError openError() const override { return m_openError; }
    QString errorString() const override { return m_errorString; }

    // Whether the driver took the low-latency request at the last open.
    bool lowLatency() const { return m_lowLatency; }

private:
    void onReadyRead();
    void onBytesWritten(qint64 count);
    void checkDrained();
    void onError(int error);
    void reportWriteDoneLater();
    // Whether another program has the device open; then says so as InUse.
    bool refuseHeldLine(const QString &device);

    QSerialPort *m_port;
    QTimer *m_drainTimer;
    qint64 m_pending = 0;
    int m_baudRate = 9600;
    Parity m_parity = NoParity;
    OpenError m_openError = NoError;
    QString m_errorString;
    bool m_lowLatency = false;
};

// Asks the driver of an open serial device to hand over received bytes at once
// instead of after its latency timer (Linux: ASYNC_LOW_LATENCY, as setserial's
// low_latency). True when the mode is on afterwards; a driver that refuses (a
// pseudo-terminal) is left as it was.
bool requestLowLatency(qintptr fd);

} // namespace fm
