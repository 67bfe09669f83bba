/*
 * Runs request/reply exchanges with the register over a serial port, blocking the caller in a
 * nested event loop until an answer, a time-out or an abort. Transact and the handshake build a
 * block, encode it as a frame, send it and call WaitReply; meanwhile the port's signals feed
 * ReceiveData, which collects the answer and wakes the wait. FrameBuf and WorkBlock serve both
 * directions, so a request is encoded afresh for each attempt. The port is opened first, then
 * Connect settles the line rate, Transact does the work, Disconnect ends the session and
 * SetActive(false) closes the port and writes the trace.
 */
#include "link/VaskIBus.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/SaveFile.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/Defs.h"
#include "link/QtSerialPort.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstring>

namespace fm {

namespace {
constexpr uint8_t kMaxBaudIndex = 4;

QString hexLine(const uint8_t *bytes, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    QString line;
    line.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        line += QLatin1Char(digits[bytes[i] >> 4]);
        line += QLatin1Char(digits[bytes[i] & 0x0F]);
        line += QLatin1Char(' ');
    }
    return line;
}
} // namespace

TVaskIBusComm::TVaskIBusComm(SerialPort *port, QObject *parent) : QObject(parent)
{
    Port = port ? port : new QtSerialPort;
    // The link becomes the port's parent and so deletes it, also when the caller supplied it.
    Port->setParent(this);
    Port->setBaudRate(BaudRates[0]);
    Port->setParity(Parity);
    connect(Port, &SerialPort::dataReceived, this, &TVaskIBusComm::ReceiveData);
    connect(Port, &SerialPort::writeDone, this, &TVaskIBusComm::SendDataEmpty);
    connect(Port, &SerialPort::lineLost, this, &TVaskIBusComm::LineLost);

    WaitTimer = new QTimer(this);
    WaitTimer->setObjectName(QStringLiteral("WaitTimer"));
    WaitTimer->setSingleShot(true);
    WaitTimer->setTimerType(Qt::PreciseTimer);
    connect(WaitTimer, &QTimer::timeout, this, &TVaskIBusComm::TimerExpired);

    m_clock = [] { return QDateTime::currentDateTime(); };
}

// Neither closes the port nor writes the trace: every command closes the port itself.
TVaskIBusComm::~TVaskIBusComm() = default;

int TVaskIBusComm::portRateFor(int index) const
{
    // Bit 7 does not take part in the choice of rate: 0x83 gives entry 3, while 7 is out of range
    // and gives entry 4.
    index &= 0x7F;
    return BaudRates[index > kMaxBaudIndex ? kMaxBaudIndex : index];
}

void TVaskIBusComm::SetBaudRate(uint8_t index)
{
    // The register gets the index as stored (bit 7 included) and reads the
    // rate from its low seven bits, as the port does. Only an index naming no
    // rate (a hand-edited SYSTEM.CFG) is replaced, so that both sides agree.
    m_baudRate = (index & 0x7F) > kMaxBaudIndex ? kMaxBaudIndex : index;
    Port->setBaudRate(portRateFor(m_baudRate));
}

QString TVaskIBusComm::traceFilePath()
{
    return pathIn(AppDir(), QStringLiteral("DEBUG.LOG"));
}

// Opening either returns with the port open or shows the error box and throws. The trace lines
// survive closing and are cleared by the next successful open, so closing twice writes the same
// trace again.
void TVaskIBusComm::SetActive(bool open)
{
    if (!open) {
        m_isActive = false;
        Port->close();
        writeTraceFile();
        return;
    }

    const QString device = portDeviceFor(CommName);
    const BuiltinTexts &t = texts();
    // The first lines are the program's own; what follows tells the operator
    // which device failed, why, and what to do.
    QString text = t.SErrorOpen + CommName + QStringLiteral("!\r\n") + t.Smessage;
    // COM0 means "no port" only while portDeviceFor() returns the name unchanged; once it stands
    // for a device it is opened like any other. This test comes before openDevice(), so a port
    // that is already open stays open here.
    if (CommName.compare(QLatin1String("COM0"), Qt::CaseInsensitive) == 0 &&
        device.compare(CommName, Qt::CaseInsensitive) == 0) {
        // "None" in the port list: there is nothing to open.
        text += QStringLiteral("\r\n\r\nNo port is chosen (the port list shows \"None\"). Choose "
                               "the register's port in the communication settings (the first "
                               "tool button).");
        Messages::error(text);
        throw PortOpenError(CommName, QStringLiteral("no port chosen"));
    }
    if (openDevice(device))
        return;

    // The message names the device really tried and, where it differs, the name the operator
    // chose.
    const QString opens = device == CommName
                              ? device
                              : QStringLiteral("%1 (the device %2 opens)").arg(device, CommName);
    switch (Port->openError()) {
    case SerialPort::PermissionDenied:
        text += QStringLiteral("\r\n\r\nYou are not allowed to open %1 (%2).")
                    .arg(opens, Port->errorString());
#ifdef Q_OS_UNIX
        text += QStringLiteral(" Serial ports belong to the \"dialout\" group: add your user to it"
                               " (sudo usermod -aG dialout $USER) and log in again.");
#endif
        break;
    case SerialPort::NotFound:
        text += QStringLiteral("\r\n\r\n%1 does not exist (%2). Check that the register's cable "
                               "or USB adapter is plugged in, or point %3 at another device in "
                               "the communication settings.")
                    .arg(opens, Port->errorString(), CommName);
        break;
    case SerialPort::InUse:
        text += QStringLiteral("\r\n\r\n%1 is in use by another program (%2). Close that "
                               "program and try again.")
                    .arg(opens, Port->errorString());
        break;
    default:
        text +=
            QStringLiteral("\r\n\r\n%1 could not be opened: %2.").arg(opens, Port->errorString());
        break;
    }
    Messages::error(text);
    throw PortOpenError(CommName, Port->errorString());
}

bool TVaskIBusComm::OpenPort()
{
    return openDevice(portDeviceFor(CommName));
}

// Shared by SetActive and OpenPort; it shows no message, so a caller that wants one builds it from
// the port's error.
bool TVaskIBusComm::openDevice(const QString &device)
{
    if (m_isActive) {
        // Reopening: if the new open fails, the link must not claim an open port.
        Port->close();
        m_isActive = false;
    }
    SerialPort::LineSettings line;
    line.baudRate = portRateFor(m_baudRate);
    line.parity = Parity;
    if (!Port->open(device, line))
        return false;
    m_isActive = true;
    // Cleared only after success: a failed open keeps the lines of the previous session.
    TraceLines.clear();
    return true;
}

void TVaskIBusComm::writeTraceFile()
{
    QByteArray bytes;
    for (const QString &line : std::as_const(TraceLines)) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    // Atomically: a disc that fills up keeps the previous trace whole rather
    // than leaving an empty or cut one.
    try {
        writeFileAtomically(traceFilePath(), bytes);
    } catch (const FileError &e) {
        // A trace that cannot be written gives a warning only, so a FileError does not get in the
        // way of closing the port.
        qWarning("%s", qPrintable(e.message()));
    }
}

void TVaskIBusComm::traceBytes(const QString &header, const uint8_t *bytes, int count)
{
    TraceLines.append(header);
    // Sixteen bytes to a line: 40 bytes give lines of 16, 16 and 8.
    for (int i = 0; i < count; i += 16)
        TraceLines.append(hexLine(bytes + i, qMin(16, count - i)));
    TraceLines.append(QString());
}

void TVaskIBusComm::SendRaw(const uint8_t *bytes, uint16_t count)
{
    // Cleared before the write, so that a write-done notice arriving from here on is not wiped
    // out. WaitReply starts its time-out only after that notice.
    SendDone = 0;
    // Whatever is still waiting in the port answered an earlier request (a
    // late reply, or the register's second answer to a request that was
    // retried); taken for the answer to this one it would put the wrong page
    // into a report, as every page request looks the same.
    Port->discardInput();
    // The QByteArray copies the bytes, which lets FrameBuf take the reply while the request is
    // still going out.
    Port->write(QByteArray(reinterpret_cast<const char *>(bytes), count));
    if (TraceEnabled)
        traceBytes(QStringLiteral(">>>>>>Send data<<<<<<<<"), bytes, count);
}

void TVaskIBusComm::TraceReceived(const uint8_t *bytes, int count)
{
    if (TraceEnabled)
        traceBytes(QStringLiteral(">>>>>>Receive data<<<<<<<<"), bytes, count);
}

// Chunks may cut a frame anywhere; RxPos carries the position from one call to the next.
void TVaskIBusComm::ReceiveData(const QByteArray &chunk)
{
    // The answer is complete: further bytes are ignored until ResetReceiveState, so they cannot
    // overwrite a frame the waiting code has yet to decode.
    if (RxState == 1)
        return;
    if (RxState == -1)
        RxState = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(chunk.constData());
    const int count = int(chunk.size());

    // In this mode the first ACK, NAK or busy byte ends the wait, and other bytes are skipped as
    // noise.
    if (RxMode == RxControlByte) {
        for (int i = 0; i < count; ++i) {
            const uint8_t b = bytes[i];
            if (b == kAck || b == kNak || b == kBusy) {
                ReplyCode = b;
                RxState = 1;
                TraceReceived(&b, 1);
                wake();
                return;
            }
        }
        return;
    }

    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // Tested before the frame position, so a NAK ends the wait even in the middle of a frame.
        // Body bytes are 0x80 or above, so 0x05 cannot be one of them.
        if (b == kNak) {
            ReplyCode = b;
            RxState = 1;
            TraceReceived(&b, 1);
            wake();
            return;
        }
        // Each position has its own rule: 0 is the start byte, 1 to 3 repeat the header of the
        // request, 4 to 299 have the top bit set, and 300 is the end byte.
        bool accepted;
        if (RxPos == 0)
            accepted = b == kFrameStart;
        else if (RxPos <= 3)
            accepted = b == ExpectedHeader[RxPos - 1];
        else if (RxPos <= 299)
            accepted = b >= 0x80;
        else
            accepted = b == kFrameEnd;

        if (accepted) {
            FrameBuf[RxPos] = b;
            if (RxPos == 300) {
                // ReplyCode stays 0 for a frame; that is how WaitReply tells it from a control
                // byte.
                RxState = 1;
                TraceReceived(FrameBuf, kFrameSize);
                RxPos = 0;
                wake();
                return;
            }
            ++RxPos;
        } else {
            // A misfit throws away what was collected. The misfit itself may open the next frame:
            // a start byte rejected at position 120 becomes position 0, so a reply following a
            // broken one is not lost.
            RxPos = 0;
            if (b == kFrameStart) {
                FrameBuf[0] = b;
                RxPos = 1;
            }
        }
    }
}

void TVaskIBusComm::SendDataEmpty()
{
    SendDone = 1;
    wake();
}

void TVaskIBusComm::TimerExpired()
{
    TimedOut = -1;
    WaitTimer->stop();
    wake();
}

// The port went away under us (it is closed while the link is active): every
// wait on it ends at once as a time-out, so the retries and the disconnects
// run through without waiting them out.
void TVaskIBusComm::LineLost()
{
    TimedOut = -1;
    WaitTimer->stop();
    wake();
}

// Only sets the flag and wakes the wait, which then returns WaitAborted. WaitReply clears the flag
// when it starts, so an abort made between two waits has no effect on the next one.
void TVaskIBusComm::Abort()
{
    Aborted = 1;
    wake();
}

void TVaskIBusComm::wake()
{
    // Outside a wait there is no loop, and the flags set by the caller are all that remains.
    if (m_loop)
        m_loop->quit();
}

void TVaskIBusComm::ResetReceiveState()
{
    Aborted = 0;
    ReplyCode = 0;
    // RxState is -1 while nothing has come, 0 once bytes have arrived and 1 when the answer is
    // complete.
    RxState = -1;
    RxPos = 0;
}

int TVaskIBusComm::WaitReply(int32_t timeout)
{
    ResetReceiveState();

    // Sleep in the event loop until one of the handlers (data, write done,
    // timer, Abort) wakes it; the conditions are tested after each wake-up.
    QEventLoop loop;
    // An event handled inside this loop may start a wait of its own. Wake-ups then go to the inner
    // loop, and the outer one is put back when the inner wait ends.
    QEventLoop *outer = m_loop;
    m_loop = &loop;
    auto sleep = [&loop] {
        // Once the application is quitting, exec() returns at once without
        // processing anything; block for the next event instead of spinning.
        if (loop.exec() < 0)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    };
    while (!SendDone && !Aborted)
        sleep();

    // With the link active but the port closed, no answer can come, so the wait counts as timed
    // out from the start.
    TimedOut = m_isActive && !Port->isOpen() ? -1 : 0;
    // Started only now that the bytes are out, so the time-out measures the register's silence and
    // not the sending time.
    if (!TimedOut)
        WaitTimer->start(qMax(0, timeout));
    while (!TimedOut && !Aborted && RxState != 1)
        sleep();
    m_loop = outer;

    int result;
    // The order matters: an abort outranks an answer that came at the same moment, and so does a
    // time-out. In broadcast mode silence is the normal outcome and counts as an ACK.
    if (Aborted)
        result = WaitAborted;
    else if (TimedOut)
        result = BroadCast ? WaitAck : WaitTimedOut;
    else if (ReplyCode == kBusy)
        result = WaitBusy;
    else if (ReplyCode == kAck)
        result = WaitAck;
    else if (ReplyCode == kNak)
        result = WaitNak;
    else
        result = WaitFrame;
    WaitTimer->stop();
    return result;
}

void TVaskIBusComm::SendRequest()
{
    // RequestBlock stays untouched as the master copy, since decoding a reply overwrites WorkBlock
    // and receiving one overwrites FrameBuf.
    std::memcpy(WorkBlock, RequestBlock, kBlockSize);
    EncodeFrame(WorkBlock, FrameBuf);
    // The reply must begin with the same three encoded bytes; ReceiveData checks them, so a frame
    // for another command or parameter is not taken.
    std::memcpy(ExpectedHeader, FrameBuf + 1, 3);
    FrameBuf[301] = 0xFF;
    SendRaw(FrameBuf, kFrameWithTrailer);
}

// Makes up to RetryCount + 1 attempts: with 20 the request goes out at most 21 times. Time-outs
// and damaged frames are retried. Each failure leaves Aborted set, so afterwards the flag means
// "failed", not just "stopped by the operator".
bool TVaskIBusComm::ExchangeWithRetry()
{
    for (int n = 0;; ++n) {
        ChecksumError = 0;
        if (n > 0 && TraceEnabled) {
            TraceLines.append(QString());
            TraceLines.append(QStringLiteral("Retry:") + QString::number(n));
        }
        SendRequest();
        RxMode = RxFrame;
        const int r = WaitReply(RetryInterval);
        if (r == WaitFrame) {
            bool bad = false;
            DecodeFrame(FrameBuf, WorkBlock, bad);
            if (bad)
                ChecksumError = 1;
            if (!ChecksumError)
                return true;
        }
        // A NAK is a definite refusal, so the same request is not repeated.
        if (r == WaitNak) {
            Aborted = 1;
            return false;
        }
        if (Aborted || n >= RetryCount) {
            Aborted = 1;
            return false;
        }
    }
}

// BlockData is both input and output: its contents go out as the request's data area and are
// replaced by the reply's. A caller must therefore fill it again before each call.
bool TVaskIBusComm::Transact(uint8_t command, uint16_t parameter)
{
    std::memset(RequestBlock, 0, kBlockSize);
    // The parameter goes low byte first: 0x1234 is stored as 34, 12.
    RequestBlock[0] = command;
    RequestBlock[1] = uint8_t(parameter & 0xFF);
    RequestBlock[2] = uint8_t(parameter >> 8);
    std::memcpy(RequestBlock + 3, BlockData.data(), kDataSize);
    SetBlockChecksum(RequestBlock);

    const bool ok = ExchangeWithRetry();
    // Copied on failure too. If no frame arrived, WorkBlock still holds the request, so BlockData
    // is a reply only when the result is true.
    std::memcpy(BlockData.data(), WorkBlock + 3, kDataSize);
    return ok;
}

// --- Register commands ------------------------------------------------------

bool TVaskIBusComm::Connect(int32_t number, bool StopOn55)
{
    return Handshake(number, StopOn55) && ReadRegisterInfo();
}

bool TVaskIBusComm::Handshake(int32_t number, bool StopOn55)
{
    std::memset(WorkBlock, 0, kBlockSize);
    WorkBlock[0] = kRegisterCommand;
    WorkBlock[1] = uint8_t(kHandshakeParameter & 0xFF);
    WorkBlock[2] = uint8_t(kHandshakeParameter >> 8);
    uint8_t *data = WorkBlock + 3;
    if (!BroadCast)
        PutRegisterNumber(data, number);
    // The clock is read once, so date and time belong to the same moment even around midnight. All
    // attempts below send this one reading.
    const QDateTime now = m_clock();
    const QDate date = now.date();
    const QTime time = now.time();
    data[4] = ByteToBcd(uint16_t(date.year() % 100));
    data[5] = ByteToBcd(uint16_t(date.month()));
    data[6] = ByteToBcd(uint16_t(date.day()));
    data[7] = ByteToBcd(uint16_t(time.hour()));
    data[8] = ByteToBcd(uint16_t(time.minute()));
    data[9] = ByteToBcd(uint16_t(time.second()));
    // Tells the register which rate to use after the handshake; the port changes to it once the
    // ACK is in.
    data[10] = m_baudRate;
    if (BroadCast) {
        data[11] =
            BroadCastScaleType == tbs5120 ? kHandshakeBroadcast5120 : kHandshakeBroadcast1024;
        for (int i = 0; i < kBroadCastSlots; ++i) {
            BroadCastSlots[i].replied = 0;
            // The slots follow each other at four-byte steps from data byte 32, so slot 2 starts
            // at byte 40.
            PutRegisterNumber(data + 32 + 4 * i, BroadCastSlots[i].number);
        }
    } else {
        data[11] = kHandshakeSingle;
    }
    SetBlockChecksum(WorkBlock);

    if (BroadCast) {
        Port->setBaudRate(portRateFor(m_baudRate));
        EncodeFrame(WorkBlock, FrameBuf);
        SendRaw(FrameBuf, kFrameSize);
        RxMode = RxControlByte;
        const int r = WaitReply(BroadCastInterval);
        // A time-out arrives here as WaitAck, so only an abort or a busy byte makes a broadcast
        // fail.
        if (r < 0) {
            Aborted = 1;
            return false;
        }
        return true;
    }

    HandshakeRate = 0;
    for (int n = 0; n < 10; ++n) {
        EncodeFrame(WorkBlock, FrameBuf);
        if (n > 0 && TraceEnabled) {
            TraceLines.append(QString());
            TraceLines.append(QStringLiteral("Retry:") + QString::number(n));
        }
        // The register's present rate is unknown, so the rates are tried in turn. Attempts 0 and 1
        // both use entry 0, attempts 2 to 5 use entries 1 to 4, and attempts 6 to 9 use entries 0
        // to 3.
        Port->setBaudRate(n == 0 ? BaudRates[0] : BaudRates[(n - 1) % 5]);
        Port->setParity(Parity);
        SendRaw(FrameBuf, kFrameSize);
        RxMode = RxControlByte;
        const int r = WaitReply(HandshakeWait);
        // Without StopOn55 a busy byte is treated like silence and the next rate is tried.
        if (StopOn55 && r == WaitBusy)
            Aborted = 1;
        if (Aborted)
            return false;
        if (r == WaitAck) {
            // Read before the next line switches the port, or the rate the register answered at
            // would be lost.
            HandshakeRate = Port->baudRate();
            Port->setBaudRate(portRateFor(m_baudRate));
            return true;
        }
    }
    Aborted = 1;
    return false;
}

bool TVaskIBusComm::ReadRegisterInfo()
{
    // Transact sends the whole data area, so what an earlier reply left in it is cleared first.
    BlockData.fill(0);
    BlockData[2] = uint8_t(kInfoParameter);
    if (!Transact(kRegisterCommand, kInfoParameter))
        return false;
    std::memcpy(RegisterInfo.data(), BlockData.data(), kRegisterInfoSize);
    // Needs the copy above, because ModelName() reads RegisterInfo. The value is stored low byte
    // first: 360 is 0x0168, giving 68, 01.
    if (!ModelName().startsWith(QLatin1String("QRV"))) {
        RegisterInfo[12] = uint8_t(360 & 0xFF);
        RegisterInfo[13] = uint8_t(360 >> 8);
    }
    return true;
}

QString TVaskIBusComm::ModelName() const
{
    const char *name = reinterpret_cast<const char *>(RegisterInfo.data() + kModelNameAt);
    // The length is bounded by the end of the field, so a name without a closing zero does not
    // read past the array.
    return QString::fromLatin1(name, qsizetype(strnlen(name, kRegisterInfoSize - kModelNameAt)));
}

// Builds its block locally and leaves BlockData alone, so the last reply can still be read
// afterwards. The result is true whatever the register does.
bool TVaskIBusComm::Disconnect(int32_t number, uint8_t code)
{
    uint8_t block[kBlockSize] = {};
    block[0] = kRegisterCommand;
    block[1] = uint8_t(kDisconnectParameter & 0xFF);
    block[2] = uint8_t(kDisconnectParameter >> 8);
    PutRegisterNumber(block + 3, number);
    // A positive DisconnectCode overrides the caller's code with its low byte: 258 sends 2.
    block[7] = DisconnectCode > 0 ? uint8_t(DisconnectCode & 0xFF) : code;
    SetBlockChecksum(block);

    for (int i = 0; i < 3; ++i) {
        std::memcpy(WorkBlock, block, kBlockSize);
        EncodeFrame(WorkBlock, FrameBuf);
        FrameBuf[301] = 0xFF;
        SendRaw(FrameBuf, kFrameWithTrailer);
        RxMode = RxControlByte;
        // Only an ACK stops the repeats; an abort merely cuts the current wait short and the next
        // transmission follows. In broadcast mode the first time-out already counts as an ACK.
        if (WaitReply(kDisconnectWait) == WaitAck)
            break;
    }
    // A register that took the request but kept quiet must not cost a
    // complete report; the trace shows the missing answer.
    return true;
}

} // namespace fm
