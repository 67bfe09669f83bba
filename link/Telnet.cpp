/*
 * Converts between plain data and a Telnet byte stream, in which the byte 255 (IAC) introduces
 * commands. Outgoing data has its IACs doubled; incoming bytes run through a state machine that
 * returns the data and appends the commands to an event list. The state outlives each call, so a
 * command split over two reads is still recognised, and a Decoder must see the bytes of one
 * connection in order.
 */
#include "link/Telnet.h"

namespace fm::telnet {

QByteArray escape(const QByteArray &data)
{
    if (!data.contains(char(kIac)))
        return data;
    QByteArray out;
    // Room for eight doubled IACs; with more of them the array simply grows.
    out.reserve(data.size() + 8);
    for (const char c : data) {
        out += c;
        if (uint8_t(c) == kIac)
            out += c;
    }
    return out;
}

QByteArray command(uint8_t verb, uint8_t option)
{
    QByteArray out(3, Qt::Uninitialized);
    out[0] = char(kIac);
    out[1] = char(verb);
    out[2] = char(option);
    return out;
}

QByteArray subnegotiation(uint8_t option, const QByteArray &payload)
{
    QByteArray out;
    out += char(kIac);
    out += char(kSb);
    out += char(option);
    out += escape(payload);
    out += char(kIac);
    out += char(kSe);
    return out;
}

// events must not be null, as it is used without a test when a command is complete.
QByteArray Decoder::feed(const QByteArray &bytes, QList<Event> *events)
{
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const uint8_t b = uint8_t(c);
        switch (m_state) {
        case Data:
            if (b == kIac)
                m_state = Iac;
            else
                data += c;
            break;
        case Iac:
            if (b == kIac) {
                data += c;
                m_state = Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                m_verb = b;
                m_state = Verb;
            } else if (b == kSb) {
                m_state = SubOption;
            } else {
                m_state = Data; // a one-byte command: nothing for the port
            }
            break;
        case Verb:
            events->append(Event{m_verb, b, {}});
            m_state = Data;
            break;
        case SubOption:
            m_sub = Event{kSb, b, {}};
            m_state = SubData;
            break;
        case SubData:
            if (b == kIac)
                m_state = SubIac;
            else if (m_sub.payload.size() < kMaxPayload)
                m_sub.payload += c;
            break;
        case SubIac:
            if (b == kIac) {
                if (m_sub.payload.size() < kMaxPayload)
                    m_sub.payload += c;
                m_state = SubData;
            } else {
                // IAC SE ends it; anything else after IAC ends it too, as
                // a broken server's subnegotiation must not swallow the data.
                events->append(m_sub);
                m_sub = Event();
                // Iac only marks that b still has to be handled, which the block below does.
                // Example: FF FA 2C 01 FF FB 00 yields the event for option 44 with payload 01,
                // then a WILL for option 0.
                m_state = b == kSe ? Data : Iac;
                if (m_state == Iac) {
                    // Re-read b as the byte after IAC.
                    m_state = Data;
                    if (b == kWill || b == kWont || b == kDo || b == kDont) {
                        m_verb = b;
                        m_state = Verb;
                    } else if (b == kSb) {
                        m_state = SubOption;
                    }
                }
            }
            break;
        }
    }
    return data;
}

} // namespace fm::telnet
