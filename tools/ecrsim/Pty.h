#pragma once

#include <QString>

namespace fm {

// A pseudo-terminal whose slave side plays the serial port the PC opens.
// The master stays raw; a slave descriptor is held open so that the PC may
// close and reopen the device as often as it likes without the master seeing
// a hang-up, and so that its line settings survive between sessions.
class Pty
{
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool open(QString *error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }
    QString slavePath() const { return m_slavePath; }

    // The line rate the PC has set on the slave side, in bit/s; 0 when unknown.
    // On Linux the master reads the slave's settings, so no extra open is needed.
    int slaveSpeed() const;

    // Drops what was written to the PC but not yet read by it: replies that
    // arrive after the PC closed the port must not greet its next session.
    void discardPendingToSlave();

    // Restores raw mode on the slave (a closing program may put back what it found).
    void makeRaw();

    // Converts a termios speed constant to bit/s; 0 for an unknown constant.
    static int speedToRate(unsigned long speedConstant);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace fm
