#pragma once

#include "link/SerialPort.h"

#include <qt_windows.h>

class QTimer;
class QWinEventNotifier;

namespace fm {

// The line on Win32 overlapped I/O, for Windows. One read is always pending
// and at most one write; each signals an event that a QWinEventNotifier turns
// into a call on the object's thread, so nothing polls and no thread of its
// own is needed.
//
// Why not QSerialPort: it waits for received bytes with WaitCommEvent on an
// I/O completion port. Wine carries that out synchronously and never posts
// the completion (and on a pseudo-terminal its wait ends at once), so a
// program on QSerialPort writes under Wine but never hears the answer. Reads
// that end on an interval time-out work the same on Windows and under Wine.
class WinSerialPort : public SerialPort
{
    Q_OBJECT
public:
    explicit WinSerialPort(QObject *parent = nullptr);
    ~WinSerialPort() override;

    // device: "COMn" (any n, also 10 and above), "\\.\COMn", or another
    // Win32 device path.
    bool open(const QString &device, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
    void write(const QByteArray &bytes) override;
    void discardInput() override;
    void setBaudRate(int rate) override;
    void setParity(Parity parity) override;
    int baudRate() const override { return m_settings.baudRate; }
    Parity parity() const override { return m_settings.parity; }
    OpenError openError() const override { return m_openError; }
    QString errorString() const override { return m_errorString; }

    // The name CreateFile is given for a port name: "COM12" -> "\\.\COM12".
    static QString win32DeviceName(const QString &device);
    // How a failed CreateFile of a port reads to the link.
    static OpenError openErrorFor(DWORD win32Error);

private:
    bool applyLineSettings();
    bool startRead();
    void onReadDone();
    void startWrite();
    void onWriteDone();
    void checkDrained();
    void lose();
    void finishIo(OVERLAPPED *io);

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    LineSettings m_settings;
    OpenError m_openError = NoError;
    QString m_errorString;

    OVERLAPPED m_readIo{};
    OVERLAPPED m_writeIo{};
    QWinEventNotifier *m_readNotifier;
    QWinEventNotifier *m_writeNotifier;
    bool m_reading = false;
    bool m_writing = false;
    QByteArray m_readBuffer;
    QByteArray m_inFlight; // the bytes of the write under way
    QByteArray m_queued;   // handed over while a write was under way
    QTimer *m_drainTimer;
};

} // namespace fm
