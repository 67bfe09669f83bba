#include "link/NetSystem.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fm::netsys {

bool startup()
{
    return true;
}

QList<Address> resolve(const QByteArray &host, quint16 port, bool *notFound, QString *reason)
{
    *notFound = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    // A numeric address must work without a configured interface of its
    // family (::1 on a host with only loopback IPv6).
    in6_addr probe6;
    in_addr probe4;
    if (::inet_pton(AF_INET6, host.constData(), &probe6) == 1 ||
        ::inet_pton(AF_INET, host.constData(), &probe4) == 1)
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *list = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &list);
    QList<Address> out;
    if (rc != 0) {
        // A resolver that cannot be reached cannot find the name either.
        *notFound = rc == EAI_NONAME || rc == EAI_AGAIN
#ifdef EAI_NODATA
                    || rc == EAI_NODATA
#endif
            ;
        *reason = rc == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QString::fromLocal8Bit(::gai_strerror(rc));
        return out;
    }
    for (const addrinfo *a = list; a; a = a->ai_next) {
        Address address;
        address.family = a->ai_family;
        address.sockaddr =
            QByteArray(reinterpret_cast<const char *>(a->ai_addr), qsizetype(a->ai_addrlen));
        out.append(address);
    }
    ::freeaddrinfo(list);
    return out;
}

QString addressText(const Address &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const auto *sa = reinterpret_cast<const sockaddr *>(address.sockaddr.constData());
    if (sa->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, text,
                    sizeof text);
    else
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, text,
                    sizeof text);
    return QString::fromLatin1(text);
}

Handle openSocket(const Address &address, int *error)
{
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    // Frames are small and every one waits for its answer: no Nagle delay.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void closeSocket(Handle handle)
{
    if (handle != kNoHandle)
        ::close(int(handle));
}

int startConnect(Handle handle, const Address &address, int *error)
{
    const auto *sa = reinterpret_cast<const sockaddr *>(address.sockaddr.constData());
    if (::connect(int(handle), sa, socklen_t(address.sockaddr.size())) == 0)
        return 0;
    if (errno == EINPROGRESS || errno == EINTR)
        return 1;
    *error = errno;
    return -1;
}

int connectResult(Handle handle, const Address &, int *error)
{
    // Not yet writable: still under way (SO_ERROR is 0 then too).
    pollfd p{int(handle), POLLOUT, 0};
    if (::poll(&p, 1, 0) == 0)
        return 1;
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(int(handle), SOL_SOCKET, SO_ERROR, &value, &size) != 0) {
        *error = errno;
        return -1;
    }
    if (value == 0)
        return 0;
    if (value == EINPROGRESS)
        return 1;
    *error = value;
    return -1;
}

qint64 send(Handle handle, const char *bytes, qint64 count, int *error)
{
    for (;;) {
        const ssize_t n = ::send(int(handle), bytes, size_t(count), MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        *error = errno;
        return -1;
    }
}

qint64 recv(Handle handle, char *bytes, qint64 count, int *error)
{
    for (;;) {
        const ssize_t n = ::recv(int(handle), bytes, size_t(count), 0);
#ifdef TCP_QUICKACK
        // A server that holds the rest of a reply until its last segment is
        // acknowledged (Nagle's rule; ser2net by default) would otherwise wait
        // for Linux's delayed acknowledgement, as the request that carries the
        // acknowledgement needs the whole reply first. Quick-ack mode lapses,
        // so it is asked for again after every read.
        if (n > 0) {
            const int on = 1;
            ::setsockopt(int(handle), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
        }
#endif
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        *error = errno;
        return -1;
    }
}

ErrorKind errorKind(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return ErrorKind::Refused;
    case ETIMEDOUT:
        return ErrorKind::TimedOut;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return ErrorKind::WouldBlock;
    case EINPROGRESS:
        return ErrorKind::InProgress;
    default:
        return ErrorKind::Other;
    }
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace fm::netsys
