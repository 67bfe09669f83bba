#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace fm::telnet {

// Telnet (RFC 854) bytes and the options the network port uses.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// Data for the stream: every IAC doubled.
QByteArray escape(const QByteArray &data);

// IAC verb option.
QByteArray command(uint8_t verb, uint8_t option);
// IAC SB option payload IAC SE, IACs in the payload doubled.
QByteArray subnegotiation(uint8_t option, const QByteArray &payload);

// Something the other side said besides data.
struct Event
{
    uint8_t verb = 0; // kWill, kWont, kDo, kDont or kSb
    uint8_t option = 0;
    QByteArray payload; // kSb only, IACs undoubled
};

// Splits what arrives into data and Telnet commands, across reads of any
// size. Other commands (NOP, Go Ahead...) are dropped; an overlong
// subnegotiation is cut at kMaxPayload bytes.
class Decoder
{
public:
    static constexpr int kMaxPayload = 64;
    QByteArray feed(const QByteArray &bytes, QList<Event> *events);

private:
    enum State { Data, Iac, Verb, SubOption, SubData, SubIac };
    State m_state = Data;
    uint8_t m_verb = 0;
    Event m_sub;
};

} // namespace fm::telnet
