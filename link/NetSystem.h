#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The few socket calls the network ports need, one file per system
// (NetSystemUnix.cpp, NetSystemWin.cpp): Qt Network is not part of every Qt
// this program is built with.
namespace fm::netsys {

using Handle = qintptr;
constexpr Handle kNoHandle = -1;

// One address getaddrinfo gave: the socket address as bytes, and its family.
struct Address
{
    QByteArray sockaddr;
    int family = 0;
};

// What went wrong, as far as the caller words it differently.
enum class ErrorKind { Other, NotFound, Refused, TimedOut, WouldBlock, InProgress };

// Once per process before anything else (WSAStartup on Windows).
bool startup();

// Blocking: every address of host (a name or a numeric address) for a TCP
// connection to port. Empty on failure, with *notFound telling a name that
// does not exist from another failure and *reason the system's words.
QList<Address> resolve(const QByteArray &host, quint16 port, bool *notFound, QString *reason);

// The address as text: 127.0.0.1 or ::1.
QString addressText(const Address &address);

// A non-blocking TCP socket of the address's family; kNoHandle with *error.
Handle openSocket(const Address &address, int *error);
void closeSocket(Handle handle);

// 0: connected; 1: under way (wait for the socket to become writable);
// -1: failed with *error.
int startConnect(Handle handle, const Address &address, int *error);
// After the socket became writable: 0 connected, 1 still under way, -1 failed.
int connectResult(Handle handle, const Address &address, int *error);

// Bytes taken or received; -1 with *error (WouldBlock: nothing now). recv
// gives 0 when the other side closed the connection.
qint64 send(Handle handle, const char *bytes, qint64 count, int *error);
qint64 recv(Handle handle, char *bytes, qint64 count, int *error);

ErrorKind errorKind(int error);
// The system's message for an error code ("Connection refused").
QString errorText(int error);

} // namespace fm::netsys
