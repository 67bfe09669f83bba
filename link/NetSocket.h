#pragma once

#include "link/NetSystem.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace fm {

// A TCP connection on the system's sockets, driven by the event loop of the
// thread it lives on. The name is resolved on a thread of its own, so that a
// resolver that hangs can be left behind: abort() drops its answer.
class NetSocket : public QObject
{
    Q_OBJECT
public:
    enum Failure { HostNotFound, Refused, NoAnswer, OtherFailure };

    explicit NetSocket(QObject *parent = nullptr);
    ~NetSocket() override;

    // Resolves host and tries its addresses in turn until one takes the
    // connection, within waitMs in all; connected() or failed() follows.
    void connectToHost(const QString &host, quint16 port, int waitMs);
    // Drops the connection or the attempt; no signal follows.
    void abort();
    bool isConnected() const { return m_state == Connected; }
    // The address connected to (for the trace).
    QString peerAddress() const { return m_peer; }

    // Hands bytes to the system, keeping what it cannot take yet for later.
    void write(const QByteArray &bytes);
    qint64 bytesToWrite() const { return m_outgoing.size(); }

signals:
    void connected();
    void failed(fm::NetSocket::Failure failure, const QString &reason);
    void received(const QByteArray &bytes);
    // Everything written so far is with the system.
    void allWritten();
    // The connection ended (closed by the other side, or an error); the socket is closed.
    void disconnected(const QString &reason);

private:
    enum State { Idle, Resolving, Connecting, Connected };
    struct Lookup;

    void resolved(quint64 generation, const QList<netsys::Address> &addresses, bool notFound,
                  const QString &reason);
    void tryNextAddress();
    void onWritable();
    void onReadable();
    void fail(Failure failure, const QString &reason);
    void lose(const QString &reason);
    void closeHandle();
    void flush();

    State m_state = Idle;
    quint64 m_generation = 0;
    std::shared_ptr<Lookup> m_lookup;
    QList<netsys::Address> m_addresses;
    int m_lastError = 0;
    netsys::Handle m_handle = netsys::kNoHandle;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer *m_deadline;
    QTimer *m_connectCheck;
    QByteArray m_outgoing;
    QString m_peer;
};

} // namespace fm
