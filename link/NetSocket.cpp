/*
 * Runs a TCP connection through the states Idle, Resolving, Connecting and Connected. A worker
 * thread resolves the name and posts the addresses back to the socket's thread, where they are
 * tried one after another until a connect succeeds; from then on two notifiers drive reading and
 * delayed sending. Failure and loss both go through abort(), which returns everything to Idle
 * before the signal is emitted. The generation number and the shared Lookup keep an answer for an
 * abandoned attempt from touching the current one.
 */
#include "link/NetSocket.h"

#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace fm {

// Shared by the socket and the resolver's thread; the socket lets go of it
// (receiver null) when it no longer wants the answer.
struct NetSocket::Lookup
{
    // Held by the resolver thread from reading receiver until the call is posted, and by abort()
    // while clearing it, so the socket cannot be destroyed in between.
    QMutex mutex;
    NetSocket *receiver = nullptr;
};

NetSocket::NetSocket(QObject *parent)
    : QObject(parent), m_deadline(new QTimer(this)), m_connectCheck(new QTimer(this))
{
    netsys::startup();
    // Not every system announces a failed connect to the notifier (Wine
    // leaves a refused one unannounced): look at it now and then as well.
    m_connectCheck->setInterval(100);
    connect(m_connectCheck, &QTimer::timeout, this, [this] {
        if (m_state == Connecting && m_handle != netsys::kNoHandle)
            onWritable();
    });
    m_deadline->setSingleShot(true);
    // One deadline spans the name lookup and all the addresses; it is not restarted for the next
    // address.
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == Resolving || m_state == Connecting)
            fail(NoAnswer, QString());
    });
}

NetSocket::~NetSocket()
{
    // Detaches a lookup still running, whose thread would otherwise post to a destroyed object.
    abort();
}

void NetSocket::connectToHost(const QString &host, quint16 port, int waitMs)
{
    abort();
    m_state = Resolving;
    m_lastError = 0;
    m_deadline->start(waitMs);
    const quint64 generation = ++m_generation;
    auto lookup = std::make_shared<Lookup>();
    lookup->receiver = this;
    m_lookup = lookup;
    const QByteArray name = host.toUtf8();
    // The thread captures copies and the shared Lookup but not this, so it may outlive the socket;
    // it deletes itself when finished.
    QThread *thread = QThread::create([lookup, name, port, generation] {
        bool notFound = false;
        QString reason;
        const QList<netsys::Address> addresses = netsys::resolve(name, port, &notFound, &reason);
        // Locked after the blocking resolve, so abort() does not have to wait for a slow resolver.
        QMutexLocker lock(&lookup->mutex);
        if (NetSocket *socket = lookup->receiver)
            QMetaObject::invokeMethod(
                socket,
                [socket, generation, addresses, notFound, reason] {
                    socket->resolved(generation, addresses, notFound, reason);
                },
                Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void NetSocket::resolved(quint64 generation, const QList<netsys::Address> &addresses, bool notFound,
                         const QString &reason)
{
    // An answer already queued when abort() ran still arrives here, and its older number gives it
    // away.
    if (generation != m_generation || m_state != Resolving)
        return;
    m_lookup.reset();
    if (addresses.isEmpty()) {
        fail(notFound ? HostNotFound : OtherFailure, reason);
        return;
    }
    m_addresses = addresses;
    m_state = Connecting;
    tryNextAddress();
}

void NetSocket::tryNextAddress()
{
    while (!m_addresses.isEmpty()) {
        // Clears away the notifiers and handle of the address tried before, including one whose
        // connect failed at once.
        closeHandle();
        const netsys::Address address = m_addresses.takeFirst();
        int error = 0;
        m_handle = netsys::openSocket(address, &error);
        if (m_handle == netsys::kNoHandle) {
            m_lastError = error;
            continue;
        }
        m_peer = netsys::addressText(address);
        const int started = netsys::startConnect(m_handle, address, &error);
        if (started < 0) {
            m_lastError = error;
            continue;
        }
        m_readNotifier = new QSocketNotifier(m_handle, QSocketNotifier::Read, this);
        // Off until the connection stands; onWritable() turns it on.
        m_readNotifier->setEnabled(false);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &NetSocket::onReadable);
        m_writeNotifier = new QSocketNotifier(m_handle, QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, &NetSocket::onWritable);
        // Kept for the check when the socket turns writable.
        m_addresses.prepend(address);
        m_connectCheck->start();
        // An immediate connect takes the same path as a delayed one, so the switch to Connected is
        // made in one place.
        if (started == 0)
            onWritable();
        return;
    }
    // The last error recorded decides: if the first address is refused and the second times out,
    // the failure is NoAnswer.
    const netsys::ErrorKind kind = netsys::errorKind(m_lastError);
    fail(kind == netsys::ErrorKind::Refused    ? Refused
         : kind == netsys::ErrorKind::TimedOut ? NoAnswer
                                               : OtherFailure,
         netsys::errorText(m_lastError));
}

// Serves two purposes: while connecting it settles the outcome for the current address, afterwards
// it resumes sending bytes the system could not take.
void NetSocket::onWritable()
{
    if (m_state == Connecting) {
        int error = 0;
        // The list's first entry is the address under trial, put back by tryNextAddress(); it is
        // removed once the outcome is known.
        const int result = netsys::connectResult(m_handle, m_addresses.first(), &error);
        if (result == 1)
            return;
        m_addresses.removeFirst();
        if (result < 0) {
            m_lastError = error;
            tryNextAddress();
            return;
        }
        m_addresses.clear();
        m_deadline->stop();
        m_connectCheck->stop();
        m_state = Connected;
        // Set before connected() is emitted, since a receiver may write at once and flush() may
        // need this notifier on.
        m_writeNotifier->setEnabled(false);
        m_readNotifier->setEnabled(true);
        emit connected();
        return;
    }
    flush();
}

void NetSocket::write(const QByteArray &bytes)
{
    m_outgoing += bytes;
    if (m_state == Connected)
        flush();
}

void NetSocket::flush()
{
    while (!m_outgoing.isEmpty()) {
        int error = 0;
        const qint64 n = netsys::send(m_handle, m_outgoing.constData(), m_outgoing.size(), &error);
        if (n < 0) {
            // The system's buffer is full: the rest stays in m_outgoing and the notifier calls
            // back through onWritable().
            if (netsys::errorKind(error) == netsys::ErrorKind::WouldBlock) {
                m_writeNotifier->setEnabled(true);
                return;
            }
            lose(netsys::errorText(error));
            return;
        }
        // A send may take just a part: 60 of 100 bytes leaves 40 for the next round.
        m_outgoing.remove(0, n);
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    emit allWritten();
}

void NetSocket::onReadable()
{
    if (m_state != Connected)
        return;
    QByteArray bytes;
    char buffer[4096];
    // Reads until the system has no more, so data that came ahead of a close is delivered before
    // the loss is reported.
    for (;;) {
        int error = 0;
        const qint64 n = netsys::recv(m_handle, buffer, sizeof buffer, &error);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        // A receiver may delete the socket or abort the connection from within received(); both
        // are checked before a member is used again.
        QPointer<NetSocket> alive(this);
        if (!bytes.isEmpty())
            emit received(bytes);
        if (!alive || m_state != Connected)
            return;
        if (n == 0)
            lose(QStringLiteral("the server closed the connection"));
        else if (netsys::errorKind(error) != netsys::ErrorKind::WouldBlock)
            lose(netsys::errorText(error));
        return;
    }
}

void NetSocket::fail(Failure failure, const QString &reason)
{
    // Cleaned up first, so a receiver can call connectToHost() from the signal without its new
    // attempt being aborted here.
    abort();
    emit failed(failure, reason);
}

void NetSocket::lose(const QString &reason)
{
    abort();
    emit disconnected(reason);
}

void NetSocket::abort()
{
    if (m_lookup) {
        // The lock ends with this block, before reset() can free the mutex it holds.
        QMutexLocker lock(&m_lookup->mutex);
        m_lookup->receiver = nullptr;
    }
    m_lookup.reset();
    // Outdates an answer that was posted before receiver was cleared.
    ++m_generation;
    m_deadline->stop();
    m_connectCheck->stop();
    m_addresses.clear();
    m_outgoing.clear();
    closeHandle();
    m_state = Idle;
}

void NetSocket::closeHandle()
{
    // Notifiers go before the handle, so that none is left watching a closed socket.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    netsys::closeSocket(m_handle);
    m_handle = netsys::kNoHandle;
}

} // namespace fm
