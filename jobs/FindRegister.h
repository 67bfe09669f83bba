#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fm {

class ProgressSink;
class RegisterLink;

// What one port gave when the register was looked for on it.
struct PortProbe
{
    enum Outcome {
        Found,      // a register connected and gave its information
        NoAnswer,   // opened, but no register answered the handshake or the information request
        Busy,       // another program has it open: left alone
        Permission, // no rights to open it
        OpenFailed, // missing, or could not be opened for another reason
        Cancelled,  // the operator cancelled before or while it was tried
    };

    QString device; // as given (a stable name where there is one)
    Outcome outcome = Cancelled;
    int rate = 0;       // Found: the line rate the register answered at, bit/s
    int baudIndex = -1; // Found: that rate as the settings' index 0..4
    QString model;      // Found: the model name from the register information
    QByteArray registerInfo;
    QString detail; // the system's reason when the port could not be opened
    QString heldBy; // Busy: the processes that have it open, "PID NAME, ..." (Linux)

    bool opened() const { return outcome == Found || outcome == NoAnswer; }
    // One line: "register QRV SIM-1 at 38400 bit/s", "busy: another program has it open", ...
    QString describe() const;
};

// Looks for the register on each device in turn, with the connection test's
// exchange (connectRegister(kRegisterNumber, false), then disconnectRegister(kRegisterNumber,
// kDisconnectDone)) on the given link, whose port must be closed. The link's
// handshakeWait, retryInterval and retryCount apply; its baudIndex is the rate
// the handshake asks for. A port another program holds is not taken: one
// that another process has open (Linux: seen in /proc) gets nothing sent, and
// the open itself is exclusive (Qt's lock, named after the device a link
// points at, and TIOCEXCL). The sink shows "Searching DEVICE..." and counts the ports;
// its Cancel (ProgressState 2, with the link's Abort) ends the search; it is
// closed at the end. Every device gets one result, in the order given.
QList<PortProbe> findRegisterOnPorts(RegisterLink &bus, ProgressSink &sink,
                                     const QStringList &devices);

// "no register found on 3 ports" and the like, for the end of a search.
QString findSummary(const QList<PortProbe> &probes);

} // namespace fm
