#pragma once

#include <QString>

namespace fm {

// A register behind a serial device server: rfc2217://HOST:PORT (the server
// takes line settings over Telnet, RFC 2217) or tcp://HOST:PORT (raw TCP, the
// line settings fixed on the server). HOST is a name, an IPv4 address or an
// IPv6 address in brackets.
struct NetPortName
{
    enum Kind { NotNetwork, Rfc2217, RawTcp };
    Kind kind = NotNetwork;
    QString host; // without brackets
    quint16 port = 0;

    bool isValid() const { return kind != NotNetwork; }
    // HOST:PORT as the messages name it ([::1]:2217).
    QString hostPort() const;
};

// Whether the name starts like a network port (its scheme), valid or not.
bool isNetPortName(const QString &name);

// The parts of a network port name. Kind NotNetwork when the name is not
// one; then *error (if given) says what is wrong with a name that starts
// like one, and stays empty for a device name.
NetPortName parseNetPortName(const QString &name, QString *error = nullptr);

} // namespace fm
