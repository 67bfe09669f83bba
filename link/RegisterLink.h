#pragma once

#include "link/FrameCodec.h"
#include "link/SerialPort.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

class QEventLoop;
class QTimer;

namespace fm {

// Thrown by setActive(true) after the open-failure box has been shown; the
// command that opened the port catches it and ends without a further message.
class PortOpenError : public std::runtime_error
{
public:
    PortOpenError(const QString &commName, const QString &reason)
        : std::runtime_error((commName + QStringLiteral(": ") + reason).toStdString()),
          m_commName(commName), m_reason(reason)
    {
    }
    QString commName() const { return m_commName; }
    QString reason() const { return m_reason; }

private:
    QString m_commName;
    QString m_reason;
};

// Results of waitReply.
enum WaitResult : int {
    WaitAborted = -3,
    WaitTimedOut = -2,
    WaitBusy = -1, // 0x55
    WaitAck = 1,   // 0x02 (or a time-out in broadcast mode)
    WaitFrame = 2, // a complete reply frame
    WaitNak = 4,   // 0x05
};

// The request/reply link to the cash register over one serial port. One
// instance (registerLink) serves the program; every exchange goes through it in
// the order open, connectRegister, transact ..., disconnectRegister, close.
class RegisterLink : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString commName MEMBER commName)
    Q_PROPERTY(bool isActive READ isActive)
    Q_PROPERTY(int baudIndex READ baudIndex WRITE setBaudIndex)
    Q_PROPERTY(bool broadcast MEMBER broadcast)
    Q_PROPERTY(int broadcastInterval MEMBER broadcastInterval)
    Q_PROPERTY(int retryInterval MEMBER retryInterval)

public:
    enum BroadcastScale : uint8_t { Scale1024, Scale5120 };
    enum RxMode : uint8_t { RxControlByte = 0, RxFrame = 1 };

    static constexpr int baudRates[5] = {9600, 19200, 38400, 57600, 115200};
    static constexpr int kBroadcastSlots = 56;
    static constexpr int kRegisterInfoSize = 66;
    static constexpr int kModelNameAt = 17;
    static constexpr int kHandshakeWait = 800;  // ms, every handshake attempt
    static constexpr int kDisconnectWait = 100; // ms, every disconnect transmission
    static constexpr int kHandshakeTries = 10;  // the first at 9600 bit/s, then every rate in turn
    static constexpr int kDisconnectTries = 3;  // transmissions until one is acknowledged
    // Bytes 12 and 13 of the register information (16 bits, low byte first):
    // a register whose model name does not begin with "QRV" is taken to hold
    // this value there, whatever it sent.
    static constexpr int kInfoValueAt = 12;
    static constexpr uint16_t kNonQrvInfoValue = 360;

    // The data area of a request or a reply block.
    using DataArea = std::array<uint8_t, kDataSize>;

    struct BroadcastSlot
    {
        int32_t number = 0;
        bool replied = false;
    };

    // port: the line to use (the link takes ownership); nullptr gives the
    // QSerialPort one.
    explicit RegisterLink(SerialPort *port = nullptr, QObject *parent = nullptr);
    ~RegisterLink() override;

    // --- Published properties -------------------------------------------
    QString commName; // "COMn" or a device path
    bool isActive() const { return m_isActive; }
    uint8_t baudIndex() const { return m_baudIndex; }
    // Stores the index and sets the port's rate at once, also on an open port.
    // The rate is that of the low seven bits; an index whose low seven bits
    // are above 4 is stored as 4 (the fastest rate).
    void setBaudIndex(uint8_t index);
    SerialPort::Parity parity = SerialPort::NoParity;
    bool broadcast = false;
    BroadcastScale broadcastScale = Scale1024;
    int32_t broadcastInterval = 200; // ms
    int32_t retryInterval = 800;     // ms, reply time-out of each transact attempt
    uint8_t retryCount = 20;         // further transact attempts after the first (0..30)

    // --- Public fields ---------------------------------------------------
    bool traceEnabled = false; // record every transmission
    // The trace keeps at most this many lines: the first half and the last
    // (a register that never ends a report would fill memory and DEBUG.LOG);
    // one line in between says how many were left out. Tests make it small.
    static constexpr int kTraceLineLimit = 200000;
    int traceLineLimit = kTraceLineLimit;
    int32_t disconnectCode = 0; // > 0: its low byte replaces every end code
    std::array<uint8_t, kRegisterInfoSize> registerInfo{};
    std::array<BroadcastSlot, kBroadcastSlots> broadcastSlots{};
    // The trace's first lines (up to half the limit); the rest is kept in
    // traceTail, whose oldest lines go once it holds the other half.
    QStringList traceLines;
    QStringList traceTail;
    qint64 traceLeftOut = 0;

    // --- Link operations -------------------------------------------------
    // Opens (true) or closes (false) the port. Opening a port that cannot be
    // opened shows the error box and throws PortOpenError; isActive is left
    // as it was. Closing is harmless on a closed port and always rewrites
    // DEBUG.LOG in stateDir() with the trace.
    void setActive(bool open);
    // Opening without the error box, for a search over many ports: false when
    // the port cannot be opened (port()->openError() tells why).
    bool openPort();

    // One general request with retries: command, parameter and the request's
    // data area out; the data area of the reply taken (or, after a failure,
    // of the last block handled) is reply() afterwards.
    bool transact(uint8_t command, uint16_t parameter, const DataArea &request);
    const DataArea &reply() const { return m_reply; }

    // Ends the wait in progress with WaitAborted, or a network port's wait for
    // its connection (the open fails as cancelled). A later wait is not affected.
    void abort();

    // Hands bytes to the port and traces them.
    void sendRaw(const uint8_t *bytes, uint16_t count);
    // Waits for the answer to what was just sent, a reply frame or a control
    // byte as mode says; see WaitResult.
    WaitResult waitReply(RxMode mode, int32_t timeout);

    // --- Register commands ---------------------------------------------
    bool connectRegister(int32_t number, bool stopOn55);
    bool handshake(int32_t number, bool stopOn55);
    bool readRegisterInfo();
    // The model name in registerInfo: byte 17 to the first zero (or the field's end).
    QString modelName() const;
    // Sends the disconnect request until the register acknowledges it, a few
    // times at most. A register that stays quiet is no failure: the job is
    // done by then, and the trace shows the missing answer.
    void disconnectRegister(int32_t number, uint8_t code);

    // --- Inspection and test seams ----------------------------------------
    SerialPort *port() const { return m_port; }
    bool isAborted() const { return m_aborted; }
    // Where DEBUG.LOG is written (stateDir() + "DEBUG.LOG").
    static QString traceFilePath();
    // The clock the handshake takes date and time from (local time).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The fixed 800 ms of each handshake attempt; tests shorten it.
    int32_t handshakeWait = kHandshakeWait;
    // The line rate (bit/s) the register answered the last handshake at; 0 if none.
    int handshakeRate = 0;

signals:
    // A transact attempt failed and the request goes out again: retry (1 to
    // retries) of retries; noAnswer: nothing came in the retry interval (else
    // a damaged or unexpected reply). The register may stay silent for
    // retries times the interval: this lets the operator see it happen.
    void retrying(int retry, int retries, bool noAnswer);

private:
    void sendRequest();
    bool exchangeWithRetry();
    void resetReceiveState();
    void traceReceived(const uint8_t *bytes, int count);
    void traceBytes(const QString &header, const uint8_t *bytes, int count);
    void traceLine(const QString &line);
    void writeTraceFile();
    bool openDevice(const QString &device);
    QString networkOpenErrorText(const QString &device) const;
    void wake();
    int portRateFor(int index) const;

    void receiveData(const QByteArray &chunk);
    void onWriteDone();
    void endWaitAsTimedOut();

    SerialPort *m_port = nullptr;
    QTimer *m_waitTimer = nullptr;
    QEventLoop *m_loop = nullptr;
    std::function<QDateTime()> m_clock;

    bool m_isActive = false;
    uint8_t m_baudIndex = 0; // 9600 bit/s

    // Where the answer to the last transmission stands.
    enum class RxState {
        Waiting,   // nothing of it yet
        Receiving, // bytes came, the answer is not complete
        Complete,  // a control byte or a whole frame: the wait ends
    };

    bool m_aborted = false;
    bool m_sendDone = true;
    bool m_timedOut = false;
    uint8_t m_frameBuf[kFrameWithTrailer] = {};
    uint8_t m_workBlock[kBlockSize] = {};
    uint8_t m_requestBlock[kBlockSize] = {};
    DataArea m_reply{};
    RxMode m_rxMode = RxControlByte;
    uint8_t m_expectedHeader[3] = {};
    int32_t m_rxPos = 0;
    RxState m_rxState = RxState::Waiting;
    uint8_t m_replyCode = 0;
};

} // namespace fm
