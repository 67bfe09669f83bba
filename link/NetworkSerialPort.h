#pragma once

#include "link/NetPortName.h"
#include "link/NetSocket.h"
#include "link/SerialPort.h"
#include "link/Telnet.h"

#include <QSet>

class QEventLoop;
class QTimer;

namespace fm {

// The line through a serial device server on the network: RFC 2217 (line
// settings sent to the server as Telnet COM-PORT-OPTION commands, each before
// the next data byte) or raw TCP (the server's fixed line settings; the rate
// asked for is kept but changes nothing). "Written" means handed to the
// network. A connection that ends is a line lost.
class NetworkSerialPort : public SerialPort
{
    Q_OBJECT
public:
    // How long open() waits for the connection, and then for the server to
    // agree to COM-PORT-OPTION and to acknowledge the line settings.
    static constexpr int kConnectWait = 10000;
    static constexpr int kNegotiationWait = 5000;
    static constexpr int kAcknowledgeWait = 1000;
    // More option commands than this while opening: a server that keeps
    // negotiating is given up.
    static constexpr int kMaxNegotiations = 64;

    explicit NetworkSerialPort(QObject *parent = nullptr);
    ~NetworkSerialPort() override;

    // device: rfc2217://HOST:PORT or tcp://HOST:PORT.
    bool open(const QString &device, const LineSettings &settings) override;
    void close() override;
    void cancelOpen() override;
    bool isOpen() const override { return m_open; }
    void write(const QByteArray &bytes) override;
    void discardInput() override;
    void setBaudRate(int rate) override;
    void setParity(Parity parity) override;
    int baudRate() const override;
    Parity parity() const override { return m_parity; }
    OpenError openError() const override { return m_openError; }
    QString errorString() const override { return m_errorString; }

private:
    enum Setting {
        BaudSetting,
        DataSizeSetting,
        ParitySetting,
        StopSizeSetting,
        FlowSetting,
        DtrSetting,
        RtsSetting
    };

    enum Phase { Closed, Connecting, Negotiating, Acknowledging, Open };

    void onConnected();
    void onPhaseTimeout();
    void onFailed(NetSocket::Failure failure, const QString &reason);
    void onReceived(const QByteArray &bytes);
    void onDisconnected(const QString &reason);
    void onAllWritten();
    void handle(const telnet::Event &event);
    void comPortReply(const QByteArray &payload);
    void sendComPort(uint8_t command, const QByteArray &value);
    void sendBaudRate();
    void sendParity();
    void sendLineSettings();
    void endOpen(OpenError error, const QString &reason);
    bool negotiated() const;
    QString where() const { return m_name.hostPort(); }

    NetSocket *m_socket;
    NetPortName m_name;
    telnet::Decoder m_decoder;
    QEventLoop *m_openLoop = nullptr;
    QTimer *m_phaseTimer;
    Phase m_phase = Closed;
    LineSettings m_settings;
    int m_baudRate = 9600;
    int m_fixedRate = 9600; // raw TCP: the rate at open, whatever is asked later
    int m_sentRate = 0;     // RFC 2217: the rate last sent to the server
    Parity m_parity = NoParity;
    int m_sentParity = -1;
    bool m_open = false;
    bool m_dataPending = false;
    // Telnet option state: what the server does (him) and what we do (us).
    QSet<uint8_t> m_him, m_us, m_askedDo, m_askedWill;
    int m_negotiations = 0;
    QSet<int> m_acknowledged;
    OpenError m_openError = NoError;
    QString m_errorString;
};

} // namespace fm
