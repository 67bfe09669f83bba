#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace fm {

// The serial line as the link sees it. Everything runs on the thread the port
// lives on: received bytes and the write-done notice arrive there as signals,
// so the link's wait can block on that thread's event loop.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    enum Parity { NoParity, OddParity, EvenParity, MarkParity, SpaceParity };

    // Why an open failed; the link words its message from it. The last ones
    // are the network ports': a host name that does not resolve, a refused
    // connection, no answer within the wait, a server that does not speak
    // the protocol, and an open cancelled by the operator.
    enum OpenError {
        NoError,
        NotFound,
        PermissionDenied,
        InUse,
        OtherError,
        HostNotFound,
        ConnectionRefused,
        NoAnswer,
        ProtocolError,
        OpenCancelled
    };

    struct LineSettings
    {
        int baudRate = 9600;
        Parity parity = NoParity;
        // 8 data bits and 1 stop bit always; DTR held off, RTS held on.
        bool dtr = false;
        bool rts = true;
    };

    using QObject::QObject;
    ~SerialPort() override = default;

    // device: what portDeviceFor() gives (a device path or a platform port name).
    // On failure returns false; openError() and errorString() tell why.
    virtual bool open(const QString &device, const LineSettings &settings) = 0;
    // Harmless when the port is not open.
    virtual void close() = 0;
    // Ends an open() that waits (a network connection) as OpenCancelled;
    // harmless otherwise.
    virtual void cancelOpen() {}
    virtual bool isOpen() const = 0;

    // Asynchronous; the bytes are copied. writeDone() follows once every byte
    // handed over so far has been written.
    virtual void write(const QByteArray &bytes) = 0;

    // Drops bytes that have arrived but not been handed over yet. A line with
    // no buffer of its own (a scripted one) has nothing to drop.
    virtual void discardInput() {}

    // Take effect at once, also on an open port.
    virtual void setBaudRate(int rate) = 0;
    virtual void setParity(Parity parity) = 0;
    virtual int baudRate() const = 0;
    virtual Parity parity() const = 0;

    virtual OpenError openError() const = 0;
    virtual QString errorString() const = 0;

signals:
    // A chunk of any size (down to one byte), in the order received.
    void dataReceived(const QByteArray &chunk);
    void writeDone();
    // The device went away under the open port (a USB adapter pulled out):
    // the port is closed and nothing more can come.
    void lineLost();
    // A line for the trace about the line itself (a network server that did
    // not acknowledge a setting).
    void traceNote(const QString &line);
};

} // namespace fm
