/*
 * Runs a serial line over a TCP socket, either as raw bytes or as Telnet with the line settings
 * sent as COM-PORT-OPTION commands. open() blocks in a local event loop while the socket's signals
 * and one phase timer drive m_phase from Connecting through Negotiating and Acknowledging to Open;
 * raw TCP goes straight from Connecting to Open. The handlers finish the opening through
 * endOpen(), which records the result and leaves the loop. Afterwards onReceived() splits Telnet
 * commands from data, write() and onAllWritten() pair data with writeDone, and onDisconnected()
 * reports a lost line.
 */
#include "link/NetworkSerialPort.h"

#include <QEventLoop>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace fm {

namespace {
// RFC 2217 commands (client to server; the server answers with 100 more).
constexpr uint8_t kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
                  kSetControl = 5, kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;
constexpr uint8_t kNoFlowControl = 1, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
constexpr uint8_t kPurgeReceived = 1; // the server's buffer of bytes from the device

uint8_t parityCode(SerialPort::Parity parity)
{
    switch (parity) {
    case SerialPort::OddParity:
        return 2;
    case SerialPort::EvenParity:
        return 3;
    case SerialPort::MarkParity:
        return 4;
    case SerialPort::SpaceParity:
        return 5;
    case SerialPort::NoParity:
        break;
    }
    // RFC 2217 counts no parity as 1; a 0 would ask for the present setting instead of setting
    // one.
    return 1;
}

bool supportedByServer(uint8_t option)
{
    return option == telnet::kBinary || option == telnet::kSuppressGoAhead ||
           option == telnet::kComPort;
}

bool supportedByUs(uint8_t option)
{
    return option == telnet::kBinary || option == telnet::kComPort;
}
} // namespace

NetworkSerialPort::NetworkSerialPort(QObject *parent)
    : SerialPort(parent), m_socket(new NetSocket(this)), m_phaseTimer(new QTimer(this))
{
    m_phaseTimer->setSingleShot(true);
    connect(m_phaseTimer, &QTimer::timeout, this, &NetworkSerialPort::onPhaseTimeout);
    connect(m_socket, &NetSocket::connected, this, &NetworkSerialPort::onConnected);
    connect(m_socket, &NetSocket::failed, this, &NetworkSerialPort::onFailed);
    connect(m_socket, &NetSocket::received, this, &NetworkSerialPort::onReceived);
    connect(m_socket, &NetSocket::disconnected, this, &NetworkSerialPort::onDisconnected);
    connect(m_socket, &NetSocket::allWritten, this, &NetworkSerialPort::onAllWritten);
}

NetworkSerialPort::~NetworkSerialPort() = default;

bool NetworkSerialPort::open(const QString &device, const LineSettings &settings)
{
    close();
    m_openError = NoError;
    m_errorString.clear();
    QString error;
    m_name = parseNetPortName(device, &error);
    if (!m_name.isValid()) {
        m_openError = NotFound;
        m_errorString = error.isEmpty() ? QStringLiteral("not a network port") : error;
        return false;
    }
    m_settings = settings;
    m_baudRate = m_fixedRate = settings.baudRate;
    m_parity = settings.parity;
    // Reset for each connection, so that values sent on the last one cannot make setBaudRate() or
    // setParity() skip a command.
    m_sentRate = 0;
    m_sentParity = -1;
    m_him.clear();
    m_us.clear();
    m_askedDo.clear();
    m_askedWill.clear();
    m_acknowledged.clear();
    m_negotiations = 0;
    m_decoder = telnet::Decoder();

    QEventLoop loop;
    // The loop is made known before connecting, because cancelOpen() and endOpen() reach it
    // through this pointer.
    m_openLoop = &loop;
    m_phase = Connecting;
    // If a result is already set when this returns, the test below skips exec(): an exit() called
    // before the loop runs would not stop it.
    m_socket->connectToHost(m_name.host, m_name.port, kConnectWait);
    // Everything from here ends in endOpen(), which leaves the loop; a
    // quitting application leaves it too, and that is a cancel.
    if (m_phase != Open && m_openError == NoError && loop.exec() != 0 && m_openError == NoError)
        endOpen(OpenCancelled, QStringLiteral("cancelled"));
    m_openLoop = nullptr;
    if (m_openError != NoError) {
        m_socket->abort();
        m_phase = Closed;
        return false;
    }
    m_phase = Open;
    m_open = true;
    return true;
}

// Ends the opening with a result. On success the phase turns Open here, before open() resumes, so
// data that came in the same chunk as the last acknowledgement still goes out as dataReceived. On
// failure open() drops the socket and sets the phase.
void NetworkSerialPort::endOpen(OpenError error, const QString &reason)
{
    m_phaseTimer->stop();
    m_openError = error;
    m_errorString = reason;
    if (error == NoError)
        m_phase = Open;
    if (m_openLoop)
        m_openLoop->exit(error == NoError ? 0 : 1);
}

void NetworkSerialPort::cancelOpen()
{
    if (m_openLoop && m_openError == NoError)
        endOpen(OpenCancelled, QStringLiteral("cancelled"));
}

void NetworkSerialPort::close()
{
    m_phaseTimer->stop();
    m_socket->abort();
    m_open = false;
    m_phase = Closed;
    m_dataPending = false;
}

void NetworkSerialPort::onConnected()
{
    emit traceNote(QStringLiteral("Network: connected to %1 (%2), %3")
                       .arg(where(), m_socket->peerAddress(),
                            m_name.kind == NetPortName::Rfc2217
                                ? QStringLiteral("RFC 2217")
                                : QStringLiteral("raw TCP: the line rate is the server's, every "
                                                 "handshake attempt goes at it")));
    if (m_name.kind == NetPortName::RawTcp) {
        endOpen(NoError, QString());
        return;
    }
    m_phase = Negotiating;
    // The requests are noted before they are sent, so that handle() takes the server's WILL or DO
    // as the answer to them and does not reply again.
    m_askedWill << telnet::kBinary << telnet::kComPort;
    m_askedDo << telnet::kBinary;
    m_socket->write(telnet::command(telnet::kWill, telnet::kBinary) +
                    telnet::command(telnet::kDo, telnet::kBinary) +
                    telnet::command(telnet::kWill, telnet::kComPort));
    m_phaseTimer->start(kNegotiationWait);
}

void NetworkSerialPort::onFailed(NetSocket::Failure failure, const QString &reason)
{
    switch (failure) {
    case NetSocket::HostNotFound:
        endOpen(HostNotFound, reason);
        break;
    case NetSocket::Refused:
        endOpen(ConnectionRefused, reason);
        break;
    case NetSocket::NoAnswer:
        endOpen(NoAnswer,
                reason.isEmpty()
                    ? QStringLiteral("no answer within %1 seconds").arg(kConnectWait / 1000)
                    : reason);
        break;
    case NetSocket::OtherFailure:
        endOpen(OtherError, reason);
        break;
    }
}

void NetworkSerialPort::onPhaseTimeout()
{
    if (m_phase == Negotiating) {
        endOpen(ProtocolError, QStringLiteral("the server did not take up the Telnet "
                                              "COM-PORT-OPTION (RFC 2217) within %1 seconds")
                                   .arg(kNegotiationWait / 1000));
        return;
    }
    if (m_phase != Acknowledging)
        return;
    // Servers over a pseudo-terminal do not answer modem-line control: the
    // line works without the answer.
    static const char *const names[] = {"line rate",    "data bits", "parity", "stop bits",
                                        "flow control", "DTR off",   "RTS on"};
    QStringList missing;
    // names is indexed by Setting, so the two must keep the same order and length.
    for (int s = BaudSetting; s <= RtsSetting; ++s)
        if (!m_acknowledged.contains(s))
            missing << QString::fromLatin1(names[s]);
    emit traceNote(QStringLiteral("Network: %1 did not acknowledge %2 within %3 ms; going on")
                       .arg(where(), missing.join(QStringLiteral(", ")))
                       .arg(kAcknowledgeWait));
    endOpen(NoError, QString());
}

bool NetworkSerialPort::negotiated() const
{
    // Only the server's DO for COM-PORT-OPTION counts; binary mode is asked for, but the opening
    // does not wait for it.
    return m_us.contains(telnet::kComPort);
}

void NetworkSerialPort::onReceived(const QByteArray &bytes)
{
    QList<telnet::Event> events;
    // Raw TCP bypasses the decoder, since a byte 255 is plain data there.
    const QByteArray data =
        m_name.kind == NetPortName::Rfc2217 ? m_decoder.feed(bytes, &events) : bytes;
    // Handling an event can emit signals, and a slot may close or delete this port. Both are
    // checked after each event, before a member is used again.
    QPointer<NetworkSerialPort> alive(this);
    for (const telnet::Event &e : std::as_const(events)) {
        handle(e);
        if (!alive || m_phase == Closed)
            return;
    }
    // Bytes before the port is open answer nothing asked for.
    if (m_phase == Open && !data.isEmpty())
        emit dataReceived(data);
}

void NetworkSerialPort::handle(const telnet::Event &event)
{
    const uint8_t option = event.option;
    if (event.verb == telnet::kSb) {
        if (option == telnet::kComPort)
            comPortReply(event.payload);
        return;
    }
    // Counted only until the port is open: 64 commands pass, the 65th ends the opening.
    if (m_phase != Open && ++m_negotiations > kMaxNegotiations) {
        endOpen(ProtocolError,
                QStringLiteral("the server kept negotiating Telnet options (more than %1)")
                    .arg(kMaxNegotiations));
        return;
    }
    // Answer only a change (RFC 1143), so that two sides cannot loop.
    switch (event.verb) {
    // WILL for binary after our DO is the awaited answer: the option leaves m_askedDo and nothing
    // is sent. WILL for suppress-go-ahead was not asked for and gets a DO. A second WILL finds the
    // option in m_him and is ignored.
    case telnet::kWill:
        if (!supportedByServer(option)) {
            m_socket->write(telnet::command(telnet::kDont, option));
        } else if (!m_him.contains(option)) {
            m_him.insert(option);
            if (!m_askedDo.remove(option))
                m_socket->write(telnet::command(telnet::kDo, option));
        }
        break;
    // DONT goes out only if the option was on; a plain refusal of our DO needs no answer.
    case telnet::kWont:
        m_askedDo.remove(option);
        if (m_him.remove(option))
            m_socket->write(telnet::command(telnet::kDont, option));
        break;
    case telnet::kDo:
        if (!supportedByUs(option)) {
            m_socket->write(telnet::command(telnet::kWont, option));
        } else if (!m_us.contains(option)) {
            m_us.insert(option);
            if (!m_askedWill.remove(option))
                m_socket->write(telnet::command(telnet::kWill, option));
        }
        // The line settings can go out only once the server has agreed to COM-PORT-OPTION. The
        // phase test keeps a later DO from sending them again.
        if (m_phase == Negotiating && negotiated()) {
            m_phase = Acknowledging;
            sendLineSettings();
            m_phaseTimer->start(kAcknowledgeWait);
        }
        break;
    case telnet::kDont:
        if (m_us.remove(option) && !m_askedWill.contains(option))
            m_socket->write(telnet::command(telnet::kWont, option));
        m_askedWill.remove(option);
        // Without this option no line setting can be sent, so a refusal ends the opening at once
        // instead of at the timeout.
        if (option == telnet::kComPort && m_phase != Open)
            endOpen(ProtocolError,
                    QStringLiteral("the server refuses the Telnet COM-PORT-OPTION (RFC 2217)"));
        break;
    default:
        break;
    }
}

void NetworkSerialPort::comPortReply(const QByteArray &payload)
{
    // An answer carries the client's code plus 100, so 101 answers kSetBaudRate. Codes up to 100
    // are ignored.
    if (payload.isEmpty() || uint8_t(payload[0]) <= kServerOffset)
        return;
    const int code = uint8_t(payload[0]) - kServerOffset;
    const QByteArray value = payload.mid(1);
    switch (code) {
    case kSetBaudRate:
        m_acknowledged.insert(BaudSetting);
        if (value.size() == 4) {
            // The rate comes high byte first: 0, 0, 37, 128 is 37 * 256 + 128 = 9600. A server
            // that picks another rate than the one sent is traced, not treated as a failure.
            const quint32 rate = quint32(uint8_t(value[0])) << 24 |
                                 quint32(uint8_t(value[1])) << 16 |
                                 quint32(uint8_t(value[2])) << 8 | uint8_t(value[3]);
            if (rate != 0 && int(rate) != m_sentRate)
                emit traceNote(QStringLiteral("Network: %1 set %2 bit/s for %3 bit/s")
                                   .arg(where())
                                   .arg(rate)
                                   .arg(m_sentRate));
        }
        break;
    case kSetDataSize:
        m_acknowledged.insert(DataSizeSetting);
        break;
    case kSetParity:
        m_acknowledged.insert(ParitySetting);
        break;
    case kSetStopSize:
        m_acknowledged.insert(StopSizeSetting);
        break;
    case kSetControl:
        if (value.isEmpty())
            break;
        // Three commands share this reply code, so the value tells which one was answered. On and
        // off both acknowledge the line, whichever state the server reports.
        if (uint8_t(value[0]) == kNoFlowControl)
            m_acknowledged.insert(FlowSetting);
        else if (uint8_t(value[0]) == kDtrOn || uint8_t(value[0]) == kDtrOff)
            m_acknowledged.insert(DtrSetting);
        else if (uint8_t(value[0]) == kRtsOn || uint8_t(value[0]) == kRtsOff)
            m_acknowledged.insert(RtsSetting);
        break;
    default:
        break;
    }
    // RtsSetting is the last entry, so 6 + 1 = 7 settings must be in. The set counts a repeated
    // reply once.
    if (m_phase == Acknowledging && m_acknowledged.size() == RtsSetting + 1)
        endOpen(NoError, QString());
}

void NetworkSerialPort::sendComPort(uint8_t code, const QByteArray &value)
{
    m_socket->write(telnet::subnegotiation(telnet::kComPort, char(code) + value));
}

void NetworkSerialPort::sendBaudRate()
{
    QByteArray value(4, Qt::Uninitialized);
    // High byte first: 115200 is 0x0001C200 and goes out as 0, 1, 194, 0.
    value[0] = char(quint32(m_baudRate) >> 24);
    value[1] = char(quint32(m_baudRate) >> 16);
    value[2] = char(quint32(m_baudRate) >> 8);
    value[3] = char(quint32(m_baudRate));
    m_sentRate = m_baudRate;
    sendComPort(kSetBaudRate, value);
}

void NetworkSerialPort::sendParity()
{
    m_sentParity = m_parity;
    sendComPort(kSetParity, QByteArray(1, char(parityCode(m_parity))));
}

// 8 data bits and 1 stop bit always, no flow control; DTR and RTS as the
// link holds them.
void NetworkSerialPort::sendLineSettings()
{
    // Each of these seven commands has its entry in Setting, and comPortReply() waits for them
    // all. A command added here also needs an entry, a name in onPhaseTimeout() and a reply case.
    sendBaudRate();
    sendComPort(kSetDataSize, QByteArray(1, char(8)));
    sendParity();
    sendComPort(kSetStopSize, QByteArray(1, char(1)));
    sendComPort(kSetControl, QByteArray(1, char(kNoFlowControl)));
    sendComPort(kSetControl, QByteArray(1, char(m_settings.dtr ? kDtrOn : kDtrOff)));
    sendComPort(kSetControl, QByteArray(1, char(m_settings.rts ? kRtsOn : kRtsOff)));
}

void NetworkSerialPort::write(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // writeDone is queued so that the caller gets it after write() has returned; with this as
    // context it is dropped if the port is deleted first.
    if (!m_open) {
        // A connection gone: the bytes are lost, as on a dead line.
        QMetaObject::invokeMethod(
            this, [this] { emit writeDone(); }, Qt::QueuedConnection);
        return;
    }
    // Set before the write, in case the socket reports allWritten from inside it. Escaping keeps a
    // data byte 255 from being read as the start of a Telnet command.
    m_dataPending = true;
    m_socket->write(m_name.kind == NetPortName::Rfc2217 ? telnet::escape(bytes) : bytes);
}

void NetworkSerialPort::onAllWritten()
{
    // The socket also drains after Telnet commands, but only data is reported. Several writes
    // before one drain share one writeDone.
    if (!m_dataPending)
        return;
    m_dataPending = false;
    emit writeDone();
}

void NetworkSerialPort::discardInput()
{
    // Bytes are handed over as they come, so only the server holds any.
    if (m_open && m_name.kind == NetPortName::Rfc2217)
        sendComPort(kPurgeData, QByteArray(1, char(kPurgeReceived)));
}

void NetworkSerialPort::setBaudRate(int rate)
{
    m_baudRate = rate;
    // An unchanged rate is not sent again. The reply is not waited for: data written next follows
    // the command in the same stream.
    if (m_open && m_name.kind == NetPortName::Rfc2217 && rate != m_sentRate)
        sendBaudRate();
}

void NetworkSerialPort::setParity(Parity parity)
{
    m_parity = parity;
    if (m_open && m_name.kind == NetPortName::Rfc2217 && int(parity) != m_sentParity)
        sendParity();
}

int NetworkSerialPort::baudRate() const
{
    return m_name.kind == NetPortName::RawTcp ? m_fixedRate : m_baudRate;
}

void NetworkSerialPort::onDisconnected(const QString &reason)
{
    // A break before Open is the result of the opening, not a lost line: open() returns false and
    // lineLost is not emitted.
    if (m_phase != Open) {
        // ser2net does this when another client has the port.
        endOpen(OtherError, QStringLiteral("the server ended the connection at once (%1); "
                                           "another program may be using the port")
                                .arg(reason));
        return;
    }
    // The state changes before the signals, so a slot that writes finds the port closed. A pending
    // write gets its writeDone before lineLost, so that its sender does not wait for good.
    m_open = false;
    m_phase = Closed;
    emit traceNote(QStringLiteral("Network: connection to %1 lost: %2").arg(where(), reason));
    if (m_dataPending) {
        m_dataPending = false;
        emit writeDone();
    }
    emit lineLost();
}

} // namespace fm
