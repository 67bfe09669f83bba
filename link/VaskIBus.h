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

// Thrown by SetActive(true) after the open-failure box has been shown; the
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

// Results of WaitReply.
enum WaitResult : int {
    WaitAborted = -3,
    WaitTimedOut = -2,
    WaitBusy = -1, // 0x55
    WaitAck = 1,   // 0x02 (or a time-out in broadcast mode)
    WaitFrame = 2, // a complete reply frame
    WaitNak = 4,   // 0x05
};

// The request/reply link to the cash register over one serial port. One
// instance (BusComm) serves the program; every exchange goes through it in
// the order open, Connect, Transact ..., Disconnect, close.
class TVaskIBusComm : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString CommName MEMBER CommName)
    Q_PROPERTY(bool isActive READ isActive)
    Q_PROPERTY(int BaudRate READ BaudRate WRITE SetBaudRate)
    Q_PROPERTY(bool BroadCast MEMBER BroadCast)
    Q_PROPERTY(int BroadCastInterval MEMBER BroadCastInterval)
    Q_PROPERTY(int RetryInterval MEMBER RetryInterval)

public:
    enum TBaudRate : uint8_t { tbr9600, tbr19200, tbr38400, tbr57600, tbr115200 };
    enum TBroadCastScaleType : uint8_t { tbs1024, tbs5120 };
    enum RxModes : uint8_t { RxControlByte = 0, RxFrame = 1 };

    static constexpr int BaudRates[5] = {9600, 19200, 38400, 57600, 115200};
    static constexpr int kBroadCastSlots = 56;
    static constexpr int kRegisterInfoSize = 66;
    static constexpr int kModelNameAt = 17;
    static constexpr int kHandshakeWait = 800;  // ms, every handshake attempt
    static constexpr int kDisconnectWait = 100; // ms, every disconnect transmission

    struct BroadCastSlot
    {
        int32_t number = 0;
        uint8_t replied = 0;
    };

    // port: the line to use (the link takes ownership); nullptr gives the
    // QSerialPort one.
    explicit TVaskIBusComm(SerialPort *port = nullptr, QObject *parent = nullptr);
    ~TVaskIBusComm() override;

    // --- Published properties -------------------------------------------
    QString CommName; // "COMn" or a device path
    bool isActive() const { return m_isActive; }
    uint8_t BaudRate() const { return m_baudRate; }
    // Stores the index and sets the port's rate at once, also on an open port.
    // The rate is that of the low seven bits; an index whose low seven bits
    // are above 4 is stored as 4 (the fastest rate).
    void SetBaudRate(uint8_t index);
    SerialPort::Parity Parity = SerialPort::NoParity;
    bool BroadCast = false;
    TBroadCastScaleType BroadCastScaleType = tbs1024;
    int32_t BroadCastInterval = 200; // ms
    int32_t RetryInterval = 800;     // ms, reply time-out of each Transact attempt
    uint8_t RetryCount = 20;         // further Transact attempts after the first (0..30)

    // --- Public fields ---------------------------------------------------
    std::array<uint8_t, kDataSize> BlockData{};
    int32_t TraceEnabled = 0;   // non-zero: record every transmission
    int32_t DisconnectCode = 0; // > 0: its low byte replaces every end code
    std::array<uint8_t, kRegisterInfoSize> RegisterInfo{};
    std::array<BroadCastSlot, kBroadCastSlots> BroadCastSlots{};
    QStringList TraceLines;

    // --- Link operations -------------------------------------------------
    // Opens (true) or closes (false) the port. Opening a port that cannot be
    // opened shows the error box and throws PortOpenError; isActive is left
    // as it was. Closing is harmless on a closed port and always rewrites
    // DEBUG.LOG in AppDir with the trace.
    void SetActive(bool open);
    // Opening without the error box, for a search over many ports: false when
    // the port cannot be opened (port()->openError() tells why).
    bool OpenPort();

    // One general request with retries; the reply's data lands in BlockData.
    bool Transact(uint8_t command, uint16_t parameter);

    // Ends the wait in progress with -3. A later wait is not affected.
    void Abort();

    // Hands bytes to the port and traces them.
    void SendRaw(const uint8_t *bytes, uint16_t count);
    // Set before WaitReply by whoever sent: frame or control-byte answer.
    void SetRxMode(RxModes mode) { RxMode = mode; }
    // Waits for the answer to what was just sent; see WaitResult.
    int WaitReply(int32_t timeout);

    // --- Register commands ---------------------------------------------
    bool Connect(int32_t number, bool StopOn55);
    bool Handshake(int32_t number, bool StopOn55);
    bool ReadRegisterInfo();
    // The model name in RegisterInfo: byte 17 to the first zero (or the field's end).
    QString ModelName() const;
    // Returns true also when no 0x02 came; the trace shows what happened.
    bool Disconnect(int32_t number, uint8_t code);

    // --- Inspection and test seams ----------------------------------------
    SerialPort *port() const { return Port; }
    bool isAborted() const { return Aborted != 0; }
    // Where DEBUG.LOG is written (AppDir + "DEBUG.LOG").
    static QString traceFilePath();
    // The clock the handshake takes date and time from (local time).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The fixed 800 ms of each handshake attempt; tests shorten it.
    int32_t HandshakeWait = kHandshakeWait;
    // The line rate (bit/s) the register answered the last handshake at; 0 if none.
    int HandshakeRate = 0;

private:
    void SendRequest();
    bool ExchangeWithRetry();
    void ResetReceiveState();
    void TraceReceived(const uint8_t *bytes, int count);
    void traceBytes(const QString &header, const uint8_t *bytes, int count);
    void writeTraceFile();
    bool openDevice(const QString &device);
    void wake();
    int portRateFor(int index) const;

    void ReceiveData(const QByteArray &chunk);
    void SendDataEmpty();
    void TimerExpired();
    void LineLost();

    SerialPort *Port = nullptr;
    QTimer *WaitTimer = nullptr;
    QEventLoop *m_loop = nullptr;
    std::function<QDateTime()> m_clock;

    bool m_isActive = false;
    uint8_t m_baudRate = tbr9600;

    uint8_t Aborted = 0;
    uint8_t SendDone = 1;
    int32_t TimedOut = 0;
    uint8_t FrameBuf[kFrameWithTrailer] = {};
    uint8_t WorkBlock[kBlockSize] = {};
    uint8_t RequestBlock[kBlockSize] = {};
    uint8_t ChecksumError = 0;
    uint8_t RxMode = RxControlByte;
    uint8_t ExpectedHeader[3] = {};
    int32_t RxPos = 0;
    int32_t RxState = -1;
    uint8_t ReplyCode = 0;
};

} // namespace fm
