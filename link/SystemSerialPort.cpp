/*
 * Combines two real ports, the platform's local one and a network one, into the single port object
 * the link uses. The device name given to open() selects the current port, and calls such as write
 * and close then go to that one. Signals of both are connected once, at construction, and passed
 * on only while their sender is current, so a switch needs no reconnecting.
 */
#include "link/SystemSerialPort.h"

#include "link/NetPortName.h"
#include "link/NetworkSerialPort.h"

#ifdef Q_OS_WIN
#include "link/WinSerialPort.h"
#else
#include "link/QtSerialPort.h"
#endif

namespace fm {

namespace {
// Hands every call to the local port or, for a network port name, to the
// network one; both are kept, so that the name alone decides at each open.
class PortByName : public SerialPort
{
public:
    PortByName(SerialPort *local, SerialPort *network, QObject *parent)
        : SerialPort(parent), m_local(local), m_network(network), m_current(local)
    {
        for (SerialPort *port : {local, network}) {
            port->setParent(this);
            // The lambda remembers its sender, so a late chunk from the port no longer in use is
            // dropped instead of mixing with the current line's data.
            connect(port, &SerialPort::dataReceived, this, [this, port](const QByteArray &b) {
                if (port == m_current)
                    emit dataReceived(b);
            });
            connect(port, &SerialPort::writeDone, this, [this, port] {
                if (port == m_current)
                    emit writeDone();
            });
            connect(port, &SerialPort::lineLost, this, [this, port] {
                if (port == m_current)
                    emit lineLost();
            });
            connect(port, &SerialPort::traceNote, this, [this, port](const QString &line) {
                if (port == m_current)
                    emit traceNote(line);
            });
        }
    }

    bool open(const QString &device, const LineSettings &settings) override
    {
        // Must come before m_current changes: afterwards close() would reach the newly chosen port
        // and leave the old device open.
        close();
        m_current = isNetPortName(device) ? m_network : m_local;
        return m_current->open(device, settings);
    }
    void close() override { m_current->close(); }
    void cancelOpen() override { m_current->cancelOpen(); }
    bool isOpen() const override { return m_current->isOpen(); }
    void write(const QByteArray &bytes) override { m_current->write(bytes); }
    void discardInput() override { m_current->discardInput(); }
    void setBaudRate(int rate) override
    {
        // Both ports get the rate, as either may become current at the next open().
        m_local->setBaudRate(rate);
        m_network->setBaudRate(rate);
    }
    void setParity(Parity parity) override
    {
        m_local->setParity(parity);
        m_network->setParity(parity);
    }
    int baudRate() const override { return m_current->baudRate(); }
    Parity parity() const override { return m_current->parity(); }
    OpenError openError() const override { return m_current->openError(); }
    QString errorString() const override { return m_current->errorString(); }

private:
    SerialPort *m_local;
    SerialPort *m_network;
    SerialPort *m_current;
};
} // namespace

SerialPort *newSystemSerialPort(QObject *parent)
{
#ifdef Q_OS_WIN
    SerialPort *local = new WinSerialPort;
#else
    SerialPort *local = new QtSerialPort;
#endif
    // The constructor makes the new object the parent of both ports, so deleting it deletes them
    // too.
    return new PortByName(local, new NetworkSerialPort, parent);
}

} // namespace fm
