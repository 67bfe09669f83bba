/*
 * Talks to a register over a serial or network port, one request and one answer at a time. A
 * command fills a block, which is encoded into m_frameBuf and sent; waitReply() then sleeps in a
 * local event loop until receiveData(), a time-out, a lost line or abort() wakes it. The commands
 * share the blocks, the frame buffer and the wait flags, so one exchange must end before the next
 * starts. The port is opened first, handshake() then settles the baud rate, and transact() carries
 * the requests that follow. Closing through setActive(false) also writes the trace.
 */
#include "link/RegisterLink.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/SaveFile.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/Defs.h"
#include "link/NetPortName.h"
#include "link/PortAccess.h"
#include "link/QtSerialPort.h"
#include "link/SystemSerialPort.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstring>

namespace fm {

namespace {
constexpr uint8_t kMaxBaudIndex = 4;
// Positions in a frame: the header's three bytes follow the start byte, the
// encoded block runs to the byte before the end byte, and a request is sent
// with one more byte after the end.
constexpr int kLastEncodedAt = kFrameSize - 2;
constexpr int kFrameEndAt = kFrameSize - 1;
constexpr int kTrailerAt = kFrameSize;
constexpr uint8_t kTrailer = 0xFF;

// Each byte becomes two digits and a space, so 0x0A 0xFF gives "0A FF " with the last space kept.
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

RegisterLink::RegisterLink(SerialPort *port, QObject *parent) : QObject(parent)
{
    // Whether passed in or made here, the port becomes a child of the link and is deleted with it.
    m_port = port ? port : newSystemSerialPort();
    m_port->setParent(this);
    m_port->setBaudRate(baudRates[0]);
    m_port->setParity(parity);
    connect(m_port, &SerialPort::dataReceived, this, &RegisterLink::receiveData);
    connect(m_port, &SerialPort::writeDone, this, &RegisterLink::onWriteDone);
    connect(m_port, &SerialPort::lineLost, this, &RegisterLink::endWaitAsTimedOut);
    connect(m_port, &SerialPort::traceNote, this, [this](const QString &line) {
        if (traceEnabled) {
            traceLine(line);
            traceLine(QString());
        }
    });

    m_waitTimer = new QTimer(this);
    m_waitTimer->setObjectName(QStringLiteral("WaitTimer"));
    m_waitTimer->setSingleShot(true);
    // A coarse timer may fire a little early, which would cut a reply wait short.
    m_waitTimer->setTimerType(Qt::PreciseTimer);
    connect(m_waitTimer, &QTimer::timeout, this, &RegisterLink::endWaitAsTimedOut);

    m_clock = [] { return QDateTime::currentDateTime(); };
}

// Neither closes the port nor writes the trace: every command closes the port itself.
RegisterLink::~RegisterLink() = default;

int RegisterLink::portRateFor(int index) const
{
    // Bit 7 is no part of the rate: 0x83 picks baudRates[3]. An index above the highest allowed,
    // such as 7, picks baudRates[4].
    index &= 0x7F;
    return baudRates[index > kMaxBaudIndex ? kMaxBaudIndex : index];
}

void RegisterLink::setBaudIndex(uint8_t index)
{
    // The register gets the index as stored (bit 7 included) and reads the
    // rate from its low seven bits, as the port does. Only an index naming no
    // rate (a hand-edited SYSTEM.CFG) is replaced, so that both sides agree.
    m_baudIndex = (index & 0x7F) > kMaxBaudIndex ? kMaxBaudIndex : index;
    // 0x82 is kept as it is and sets the port to baudRates[2]; 0x85 names no rate and becomes 4,
    // without bit 7.
    m_port->setBaudRate(portRateFor(m_baudIndex));
}

QString RegisterLink::traceFilePath()
{
    return pathIn(stateDir(), QStringLiteral("DEBUG.LOG"));
}

// Closing shuts the port before the trace is written. Opening either succeeds or throws
// PortOpenError, after a message to the operator unless the open was cancelled.
void RegisterLink::setActive(bool open)
{
    if (!open) {
        m_isActive = false;
        m_port->close();
        writeTraceFile();
        return;
    }

    const QString device = portDeviceFor(commName);
    const BuiltinTexts &t = texts();
    // The first lines are the program's own; what follows tells the operator
    // which device failed, why, and what to do.
    QString text = t.openErrorText + commName + QStringLiteral("!\r\n") + t.messageText;
    const auto &say = t.linkTexts;
    // COM0 is refused only while portDeviceFor() gives it back unchanged; mapped to a device, it
    // is opened like other names.
    if (commName.compare(QLatin1String("COM0"), Qt::CaseInsensitive) == 0 &&
        device.compare(commName, Qt::CaseInsensitive) == 0) {
        // "None" in the port list: there is nothing to open.
        text += QStringLiteral("\r\n\r\n") + say[LinkText::NoPortChosen];
        Messages::error(text);
        throw PortOpenError(commName, QStringLiteral("no port chosen"));
    }
    if (openDevice(device))
        return;
    // A cancelled open (abort() asks for one through cancelOpen()) shows no message, but the
    // exception still tells the caller that there is no open port.
    if (m_port->openError() == SerialPort::OpenCancelled)
        throw PortOpenError(commName, m_port->errorString());
    // Network names get their own texts, as the hints on access rights and local devices below do
    // not apply to them.
    if (isNetPortName(device)) {
        text += QStringLiteral("\r\n\r\n") + networkOpenErrorText(device);
        Messages::error(text);
        throw PortOpenError(commName, m_port->errorString());
    }

    const QString reason = m_port->errorString();
    // commName may stand for a device with another name; the message then gives both.
    const QString opens =
        device == commName ? device : formatText(say[LinkText::DeviceOpens], {device, commName});
    text += QStringLiteral("\r\n\r\n");
    switch (m_port->openError()) {
    case SerialPort::PermissionDenied:
        text += formatText(say[LinkText::NotAllowed], {opens, reason});
#ifdef Q_OS_UNIX
        text += QLatin1Char(' ') + portAccessHint(device, portAccess(device));
#endif
        break;
    case SerialPort::NotFound:
        text += formatText(say[LinkText::NotThere], {opens, reason, commName});
#ifdef Q_OS_WIN
        text += QLatin1Char(' ') + say[LinkText::DeviceManager];
#endif
        break;
    case SerialPort::InUse:
        text += formatText(say[LinkText::InUse], {opens, reason});
        break;
    default:
        text += formatText(say[LinkText::CannotOpen], {opens, reason});
        break;
    }
    Messages::error(text);
    throw PortOpenError(commName, m_port->errorString());
}

QString RegisterLink::networkOpenErrorText(const QString &device) const
{
    const NetPortName name = parseNetPortName(device);
    const QString where = name.hostPort();
    const QString reason = m_port->errorString();
    const auto &say = texts().linkTexts;
    switch (m_port->openError()) {
    case SerialPort::HostNotFound:
        return formatText(say[LinkText::HostNotFound], {name.host, where, reason});
    case SerialPort::ConnectionRefused:
        return formatText(say[LinkText::Refused], {where, reason, QString::number(name.port)});
    case SerialPort::NoAnswer:
        return formatText(say[LinkText::NoConnection], {where, reason});
    case SerialPort::ProtocolError:
        return formatText(say[LinkText::NotRfc2217], {where, reason, where});
    // Here the port's own reason is the whole message, with only a full stop added.
    case SerialPort::NotFound:
        return reason + QLatin1Char('.');
    default:
        return formatText(say[LinkText::CannotOpen], {where, reason});
    }
}

// Unlike setActive(true), this reports a failure only through its return value, without a message
// or a PortOpenError.
bool RegisterLink::openPort()
{
    return openDevice(portDeviceFor(commName));
}

bool RegisterLink::openDevice(const QString &device)
{
    if (m_isActive) {
        // Reopening: if the new open fails, the link must not claim an open port.
        m_port->close();
        m_isActive = false;
    }
    SerialPort::LineSettings line;
    line.baudRate = portRateFor(m_baudIndex);
    line.parity = parity;
    // Cleared first: a network port traces its connection while it opens.
    traceLines.clear();
    traceTail.clear();
    traceLeftOut = 0;
    if (!m_port->open(device, line))
        return false;
    // Set only after a successful open, because waitReply() takes an active link with a closed
    // port for a lost line.
    m_isActive = true;
    return true;
}

void RegisterLink::writeTraceFile()
{
    // The file holds the first lines, then a note of how many were dropped if any were, then the
    // last lines.
    QByteArray bytes;
    for (const QString &line : std::as_const(traceLines)) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    if (traceLeftOut > 0)
        bytes += QStringLiteral("...... %1 lines of the trace left out here ......\r\n")
                     .arg(traceLeftOut)
                     .toLatin1();
    for (const QString &line : std::as_const(traceTail)) {
        bytes += line.toLatin1();
        bytes += "\r\n";
    }
    // Atomically: a disc that fills up keeps the previous trace whole rather
    // than leaving an empty or cut one.
    try {
        // The state folder is made by the first trace written into it.
        QDir().mkpath(stateDir());
        writeFileAtomically(traceFilePath(), bytes);
    } catch (const FileError &e) {
        // A trace that cannot be written is only logged, so that closing the port does not fail
        // because of it.
        qWarning("%s", qPrintable(e.message()));
    }
}

void RegisterLink::traceLine(const QString &line)
{
    // Half the limit goes to the first lines and half to the latest. With a limit of 1000, a trace
    // of 1200 lines keeps the first 500 and the last 500 and counts 200 as left out. A limit of 0
    // or 1 still keeps one line of each.
    const int half = qMax(1, traceLineLimit / 2);
    // Once the tail has lines, nothing is added to the head again, even if traceLineLimit is
    // raised; otherwise later lines would stand before earlier ones.
    if (traceLines.size() < half && traceTail.isEmpty()) {
        traceLines.append(line);
        return;
    }
    traceTail.append(line);
    if (traceTail.size() > half) {
        traceTail.removeFirst();
        ++traceLeftOut;
    }
}

void RegisterLink::traceBytes(const QString &header, const uint8_t *bytes, int count)
{
    traceLine(header);
    // 40 bytes give lines of 16, 16 and 8 bytes.
    for (int i = 0; i < count; i += 16)
        traceLine(hexLine(bytes + i, qMin(16, count - i)));
    traceLine(QString());
}

void RegisterLink::sendRaw(const uint8_t *bytes, uint16_t count)
{
    // Cleared before the write, so that a notice given during it is not lost. count must not be 0:
    // QtSerialPort gives no write-done notice for empty data, and waitReply() would go on
    // sleeping.
    m_sendDone = false;
    // Whatever is still waiting in the port answered an earlier request (a
    // late reply, or the register's second answer to a request that was
    // retried); taken for the answer to this one it would put the wrong page
    // into a report, as every page request looks the same.
    m_port->discardInput();
    // The bytes are copied, so a reply may overwrite m_frameBuf while the port is still sending.
    m_port->write(QByteArray(reinterpret_cast<const char *>(bytes), count));
    if (traceEnabled)
        traceBytes(QStringLiteral(">>>>>>Send data<<<<<<<<"), bytes, count);
}

void RegisterLink::traceReceived(const uint8_t *bytes, int count)
{
    if (traceEnabled)
        traceBytes(QStringLiteral(">>>>>>Receive data<<<<<<<<"), bytes, count);
}

void RegisterLink::receiveData(const QByteArray &chunk)
{
    // After a complete answer, further bytes are dropped until waitReply() resets the state, so
    // they cannot overwrite the frame before it is decoded.
    if (m_rxState == RxState::Complete)
        return;
    m_rxState = RxState::Receiving;
    const auto *bytes = reinterpret_cast<const uint8_t *>(chunk.constData());
    const int count = int(chunk.size());

    // Only the three control bytes count in this mode; noise and frame bytes before them are
    // skipped, and the first control byte found ends the wait.
    if (m_rxMode == RxControlByte) {
        for (int i = 0; i < count; ++i) {
            const uint8_t b = bytes[i];
            if (b == kAck || b == kNak || b == kBusy) {
                m_replyCode = b;
                m_rxState = RxState::Complete;
                traceReceived(&b, 1);
                wake();
                return;
            }
        }
        return;
    }

    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // Tested before the position checks, so a refusal ends the wait even in the middle of a
        // frame.
        if (b == kNak) {
            m_replyCode = b;
            m_rxState = RxState::Complete;
            traceReceived(&b, 1);
            wake();
            return;
        }
        bool accepted;
        // What is accepted depends on the position: the start byte, then the three header bytes of
        // the request just sent, then encoded bytes with the top bit set, then the end byte. A
        // frame that answers another kind of request fails at its header.
        if (m_rxPos == 0)
            accepted = b == kFrameStart;
        else if (m_rxPos <= 3)
            accepted = b == m_expectedHeader[m_rxPos - 1];
        else if (m_rxPos <= kLastEncodedAt)
            accepted = b >= 0x80;
        else
            accepted = b == kFrameEnd;

        if (accepted) {
            m_frameBuf[m_rxPos] = b;
            if (m_rxPos == kFrameEndAt) {
                m_rxState = RxState::Complete;
                traceReceived(m_frameBuf, kFrameSize);
                m_rxPos = 0;
                wake();
                return;
            }
            ++m_rxPos;
        } else {
            // A byte that does not fit discards the frame so far. If it is itself a start byte it
            // opens a new frame at once, so a good frame right after a broken one is not missed.
            m_rxPos = 0;
            if (b == kFrameStart) {
                m_frameBuf[0] = b;
                m_rxPos = 1;
            }
        }
    }
}

void RegisterLink::onWriteDone()
{
    m_sendDone = true;
    wake();
}

// The reply time-out, and the port going away under us (closed while the link
// is active): then every wait on it ends at once as a time-out, so the
// retries and the disconnects run through without waiting them out.
void RegisterLink::endWaitAsTimedOut()
{
    m_timedOut = true;
    m_waitTimer->stop();
    wake();
}

// Acts on the wait in progress. The next waitReply() clears the flag, so a call between two waits
// has an effect only where m_aborted is tested before then, as exchangeWithRetry() does after its
// retrying signal.
void RegisterLink::abort()
{
    m_port->cancelOpen();
    m_aborted = true;
    wake();
}

void RegisterLink::wake()
{
    // Port signals may also come while nothing waits; there is no loop to leave then.
    if (m_loop)
        m_loop->quit();
}

// m_sendDone is left alone on purpose: the request goes out before the wait starts, and its notice
// may already have come.
void RegisterLink::resetReceiveState()
{
    m_aborted = false;
    m_replyCode = 0;
    m_rxState = RxState::Waiting;
    m_rxPos = 0;
}

WaitResult RegisterLink::waitReply(RxMode mode, int32_t timeout)
{
    m_rxMode = mode;
    resetReceiveState();

    // Sleep in the event loop until one of the handlers (data, write done,
    // timer, Abort) wakes it; the conditions are tested after each wake-up.
    QEventLoop loop;
    // A handler run by this loop may start a wait of its own; the outer loop is put back
    // afterwards so that wake() reaches it again.
    QEventLoop *outer = m_loop;
    m_loop = &loop;
    auto sleep = [&loop] {
        // Once the application is quitting, exec() returns at once without
        // processing anything; block for the next event instead of spinning.
        if (loop.exec() < 0)
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    };
    // The reply time-out starts only when the request has been sent, so a long frame at a slow
    // rate does not use it up.
    while (!m_sendDone && !m_aborted)
        sleep();

    // Computed anew, which clears the flag of an earlier wait but still catches a line lost during
    // sending. Such a wait ends without starting the timer.
    m_timedOut = m_isActive && !m_port->isOpen();
    if (!m_timedOut)
        m_waitTimer->start(qMax(0, timeout));
    while (!m_timedOut && !m_aborted && m_rxState != RxState::Complete)
        sleep();
    m_loop = outer;

    WaitResult result;
    // The order matters: an abort outranks a time-out, and both outrank a reply. In a broadcast
    // silence is the expected outcome, so a time-out counts as WaitAck. A complete reply without a
    // control code is a frame.
    if (m_aborted)
        result = WaitAborted;
    else if (m_timedOut)
        result = broadcast ? WaitAck : WaitTimedOut;
    else if (m_replyCode == kBusy)
        result = WaitBusy;
    else if (m_replyCode == kAck)
        result = WaitAck;
    else if (m_replyCode == kNak)
        result = WaitNak;
    else
        result = WaitFrame;
    // Stopped even after a reply, or it could fire later and end another wait too early.
    m_waitTimer->stop();
    return result;
}

void RegisterLink::sendRequest()
{
    // Copied afresh for each attempt, because decoding a damaged reply overwrites m_workBlock.
    std::memcpy(m_workBlock, m_requestBlock, kBlockSize);
    encodeFrame(m_workBlock, m_frameBuf);
    // Kept apart because the reply is received into the same m_frameBuf; receiveData() compares
    // its header with this copy.
    std::memcpy(m_expectedHeader, m_frameBuf + 1, 3);
    m_frameBuf[kTrailerAt] = kTrailer;
    sendRaw(m_frameBuf, kFrameWithTrailer);
}

bool RegisterLink::exchangeWithRetry()
{
    WaitResult r = WaitTimedOut;
    // n counts the retries, not the sends: a retryCount of 3 allows four sends in all.
    for (int n = 0;; ++n) {
        if (n > 0) {
            if (traceEnabled) {
                traceLine(QString());
                traceLine(QStringLiteral("Retry:") + QString::number(n));
            }
            // The last argument is true after a time-out and false after, for example, a frame
            // with a wrong checksum.
            emit retrying(n, retryCount, r == WaitTimedOut);
            // A receiver may have cancelled meanwhile.
            if (m_aborted)
                return false;
        }
        sendRequest();
        r = waitReply(RxFrame, retryInterval);
        if (r == WaitFrame) {
            bool checksumError = false;
            decodeFrame(m_frameBuf, m_workBlock, checksumError);
            if (!checksumError)
                return true;
        }
        // A refusal is final and is not retried. As with the other failures here, m_aborted stays
        // set until the next wait begins.
        if (r == WaitNak) {
            m_aborted = true;
            return false;
        }
        if (m_aborted || n >= retryCount) {
            m_aborted = true;
            return false;
        }
    }
}

bool RegisterLink::transact(uint8_t command, uint16_t parameter, const DataArea &request)
{
    // The block holds the command, the parameter with its low byte first (0x1234 is stored as
    // 0x34, 0x12), the data and the checksum, which has to be set last because it covers what was
    // filled in before.
    std::memset(m_requestBlock, 0, kBlockSize);
    m_requestBlock[0] = command;
    m_requestBlock[1] = uint8_t(parameter & 0xFF);
    m_requestBlock[2] = uint8_t(parameter >> 8);
    std::memcpy(m_requestBlock + 3, request.data(), kDataSize);
    setBlockChecksum(m_requestBlock);

    const bool ok = exchangeWithRetry();
    // Copied after a failure too, when m_workBlock may still hold the request or a damaged reply;
    // m_reply means something only if the result is true.
    std::memcpy(m_reply.data(), m_workBlock + 3, kDataSize);
    return ok;
}

// --- Register commands ------------------------------------------------------

bool RegisterLink::connectRegister(int32_t number, bool stopOn55)
{
    return handshake(number, stopOn55) && readRegisterInfo();
}

bool RegisterLink::handshake(int32_t number, bool stopOn55)
{
    std::memset(m_workBlock, 0, kBlockSize);
    m_workBlock[0] = kRegisterCommand;
    m_workBlock[1] = uint8_t(kHandshakeParameter & 0xFF);
    m_workBlock[2] = uint8_t(kHandshakeParameter >> 8);
    uint8_t *data = m_workBlock + 3;
    // A broadcast leaves this field zero and lists its registers in the slots further down.
    if (!broadcast)
        putRegisterNumber(data, number);
    // The clock is read once, so date and time belong together even at midnight. Each value takes
    // one byte of two decimal digits: the year 2031 is sent as 0x31.
    const QDateTime now = m_clock();
    const QDate date = now.date();
    const QTime time = now.time();
    toBcd(date.year() % 100, 2, data + 4);
    toBcd(date.month(), 2, data + 5);
    toBcd(date.day(), 2, data + 6);
    toBcd(time.hour(), 2, data + 7);
    toBcd(time.minute(), 2, data + 8);
    toBcd(time.second(), 2, data + 9);
    // Names the rate for the session after the handshake; the port changes to it once the register
    // has acknowledged.
    data[10] = m_baudIndex;
    if (broadcast) {
        data[11] = broadcastScale == Scale5120 ? kHandshakeBroadcast5120 : kHandshakeBroadcast1024;
        for (int i = 0; i < kBroadcastSlots; ++i) {
            broadcastSlots[i].replied = false;
            // Four bytes a slot from offset 32: slot 0 is at 32, slot 3 at 44.
            putRegisterNumber(data + 32 + 4 * i, broadcastSlots[i].number);
        }
    } else {
        data[11] = kHandshakeSingle;
    }
    setBlockChecksum(m_workBlock);

    if (broadcast) {
        m_port->setBaudRate(portRateFor(m_baudIndex));
        encodeFrame(m_workBlock, m_frameBuf);
        sendRaw(m_frameBuf, kFrameSize);
        // No register is expected to answer, so letting the interval run out is the normal,
        // successful end.
        const WaitResult r = waitReply(RxControlByte, broadcastInterval);
        if (r < 0) {
            m_aborted = true;
            return false;
        }
        return true;
    }

    handshakeRate = 0;
    for (int n = 0; n < kHandshakeTries; ++n) {
        encodeFrame(m_workBlock, m_frameBuf);
        if (n > 0 && traceEnabled) {
            traceLine(QString());
            traceLine(QStringLiteral("Retry:") + QString::number(n));
        }
        // The first two tries both use baudRates[0]; from the third on the table is walked, n = 2
        // giving baudRates[1], and starts over at its end. This finds a register still set to
        // another rate.
        m_port->setBaudRate(n == 0 ? baudRates[0] : baudRates[(n - 1) % std::size(baudRates)]);
        m_port->setParity(parity);
        sendRaw(m_frameBuf, kFrameSize);
        const WaitResult r = waitReply(RxControlByte, handshakeWait);
        // Without stopOn55 a busy answer is just a failed try, and the next rate follows.
        if (stopOn55 && r == WaitBusy)
            m_aborted = true;
        if (m_aborted)
            return false;
        if (r == WaitAck) {
            // Read before the port is switched to the session rate on the next line, which would
            // overwrite it.
            handshakeRate = m_port->baudRate();
            m_port->setBaudRate(portRateFor(m_baudIndex));
            return true;
        }
    }
    m_aborted = true;
    return false;
}

bool RegisterLink::readRegisterInfo()
{
    DataArea request{};
    request[2] = uint8_t(kInfoParameter);
    if (!transact(kRegisterCommand, kInfoParameter, request))
        return false;
    // registerInfo changes only after a good reply; a failed read leaves the earlier contents in
    // place.
    std::memcpy(registerInfo.data(), m_reply.data(), kRegisterInfoSize);
    // For other models the two bytes at kInfoValueAt are replaced by a fixed value, low byte
    // first, whatever the register sent.
    if (!modelName().startsWith(QLatin1String("QRV"))) {
        registerInfo[kInfoValueAt] = uint8_t(kNonQrvInfoValue & 0xFF);
        registerInfo[kInfoValueAt + 1] = uint8_t(kNonQrvInfoValue >> 8);
    }
    return true;
}

QString RegisterLink::modelName() const
{
    const char *name = reinterpret_cast<const char *>(registerInfo.data() + kModelNameAt);
    // The length is bounded, as a name that fills the field to its end has no terminating zero.
    return QString::fromLatin1(name, qsizetype(strnlen(name, kRegisterInfoSize - kModelNameAt)));
}

void RegisterLink::disconnectRegister(int32_t number, uint8_t code)
{
    uint8_t block[kBlockSize] = {};
    block[0] = kRegisterCommand;
    block[1] = uint8_t(kDisconnectParameter & 0xFF);
    block[2] = uint8_t(kDisconnectParameter >> 8);
    putRegisterNumber(block + 3, number);
    // A disconnectCode above 0 overrides the caller's code, and only its low byte is sent.
    block[7] = disconnectCode > 0 ? uint8_t(disconnectCode & 0xFF) : code;
    setBlockChecksum(block);

    for (int i = 0; i < kDisconnectTries; ++i) {
        std::memcpy(m_workBlock, block, kBlockSize);
        encodeFrame(m_workBlock, m_frameBuf);
        m_frameBuf[kTrailerAt] = kTrailer;
        sendRaw(m_frameBuf, kFrameWithTrailer);
        // Only an acknowledgement ends the tries early; otherwise they run out without an error.
        // Each wait clears m_aborted first, so a disconnect still goes out after a failed or
        // aborted command.
        if (waitReply(RxControlByte, kDisconnectWait) == WaitAck)
            break;
    }
}

} // namespace fm
