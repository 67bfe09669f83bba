/*
 * Wraps the Winsock calls of a non-blocking TCP client behind plain handles, byte arrays and int
 * error codes. The path runs from resolve() to openSocket() with one of the addresses, then
 * startConnect() and, while the attempt is under way, connectResult(); after that send() and
 * recv() move bytes until closeSocket(). Socket failures come back through the error pointer as
 * Winsock codes, which errorKind() sorts and errorText() turns into words. The only shared state
 * is the one-time start of Winsock.
 */
#include "link/NetSystem.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace fm::netsys {

bool startup()
{
    // The lambda runs on the first call only and its result is kept, so a failed start is not
    // tried again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

QList<Address> resolve(const QByteArray &host, quint16 port, bool *notFound, QString *reason)
{
    *notFound = false;
    startup();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const QByteArray service = QByteArray::number(port);
    QList<Address> out;
    const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &list);
    if (rc != 0) {
        *notFound =
            rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA || rc == EAI_NONAME || rc == WSATRY_AGAIN;
        *reason = errorText(rc);
        return out;
    }
    for (const addrinfo *a = list; a; a = a->ai_next) {
        Address address;
        address.family = a->ai_family;
        // The raw sockaddr is copied because freeaddrinfo() below releases the list it lives in.
        address.sockaddr =
            QByteArray(reinterpret_cast<const char *>(a->ai_addr), qsizetype(a->ai_addrlen));
        out.append(address);
    }
    ::freeaddrinfo(list);
    return out;
}

QString addressText(const Address &address)
{
    wchar_t text[64] = {};
    DWORD size = 64;
    QByteArray copy = address.sockaddr;
    // The port is left out: only the host part is wanted.
    if (address.family == AF_INET6)
        reinterpret_cast<sockaddr_in6 *>(copy.data())->sin6_port = 0;
    else
        reinterpret_cast<sockaddr_in *>(copy.data())->sin_port = 0;
    if (::WSAAddressToStringW(reinterpret_cast<sockaddr *>(copy.data()), DWORD(copy.size()),
                              nullptr, text, &size) != 0)
        return QString();
    QString s = QString::fromWCharArray(text);
    // IPv6 text may come in brackets: in "[::1]" the closing one is at index 4, so mid(1, 3)
    // leaves "::1".
    if (s.startsWith(QLatin1Char('[')))
        s = s.mid(1, s.indexOf(QLatin1Char(']')) - 1);
    return s;
}

Handle openSocket(const Address &address, int *error)
{
    startup();
    // A child process must not inherit the socket, or it would hold the connection open after
    // closeSocket().
    const SOCKET s = ::WSASocketW(address.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        *error = ::WSAGetLastError();
        return kNoHandle;
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    // Frames are small and every one waits for its answer: no Nagle delay.
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return Handle(s);
}

void closeSocket(Handle handle)
{
    if (handle != kNoHandle)
        ::closesocket(SOCKET(handle));
}

// Returns 0 when connected at once, 1 when the attempt is under way and connectResult() must
// follow it, -1 on failure. *error is written only with -1.
int startConnect(Handle handle, const Address &address, int *error)
{
    const auto *sa = reinterpret_cast<const sockaddr *>(address.sockaddr.constData());
    if (::connect(SOCKET(handle), sa, int(address.sockaddr.size())) == 0)
        return 0;
    const int e = ::WSAGetLastError();
    if (e == WSAEWOULDBLOCK || e == WSAEINPROGRESS)
        return 1;
    *error = e;
    return -1;
}

// Winsock tells a finished connect through select(): writable when it
// succeeded, in the exception set when it failed (SO_ERROR says why). A
// second connect() would start a new attempt after a failure.
int connectResult(Handle handle, const Address &, int *error)
{
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(SOCKET(handle), &writable);
    FD_SET(SOCKET(handle), &failed);
    // A zero timeout makes select() a poll that returns at once.
    timeval now{0, 0};
    if (::select(0, nullptr, &writable, &failed, &now) == SOCKET_ERROR) {
        *error = ::WSAGetLastError();
        return -1;
    }
    // Failure is tested before success. If SO_ERROR holds no code, refused is reported, so that
    // *error is never 0 here.
    if (FD_ISSET(SOCKET(handle), &failed)) {
        int value = 0;
        int size = sizeof value;
        ::getsockopt(SOCKET(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&value), &size);
        *error = value != 0 ? value : WSAECONNREFUSED;
        return -1;
    }
    return FD_ISSET(SOCKET(handle), &writable) ? 0 : 1;
}

qint64 send(Handle handle, const char *bytes, qint64 count, int *error)
{
    // One call takes at most 1 << 20 (1048576) bytes, which also keeps the count within int. Fewer
    // bytes than asked may be taken, and the caller must send the rest.
    const int n = ::send(SOCKET(handle), bytes, int(qMin<qint64>(count, 1 << 20)), 0);
    if (n != SOCKET_ERROR)
        return n;
    *error = ::WSAGetLastError();
    return -1;
}

qint64 recv(Handle handle, char *bytes, qint64 count, int *error)
{
    // For a count above zero, a result of 0 means the peer closed its side; -1 with WSAEWOULDBLOCK
    // only means nothing has arrived yet.
    const int n = ::recv(SOCKET(handle), bytes, int(qMin<qint64>(count, 1 << 20)), 0);
    if (n != SOCKET_ERROR)
        return n;
    *error = ::WSAGetLastError();
    return -1;
}

ErrorKind errorKind(int error)
{
    switch (error) {
    case WSAECONNREFUSED:
        return ErrorKind::Refused;
    case WSAETIMEDOUT:
        return ErrorKind::TimedOut;
    case WSAEWOULDBLOCK:
        return ErrorKind::WouldBlock;
    case WSAEINPROGRESS:
    case WSAEALREADY:
        return ErrorKind::InProgress;
    default:
        return ErrorKind::Other;
    }
}

QString errorText(int error)
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence
    // the odd cast and the LocalFree() below. IGNORE_INSERTS leaves placeholders alone, as no
    // arguments are passed.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buffer, int(n)).trimmed()
                     : QStringLiteral("error %1").arg(error);
    if (buffer)
        ::LocalFree(buffer);
    // Messages end in a full stop; the program adds its own.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace fm::netsys
