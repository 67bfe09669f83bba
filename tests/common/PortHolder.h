#pragma once

// Another program holding a serial port open: fmreport searching a silent
// line with a long handshake wait keeps the device open (exclusively, as
// QSerialPort opens it) until it is killed.
#include "tools/ecrsim/EcrSim.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class PortHolder
{
public:
    // sim: the silent simulator behind device; the hold counts from its first handshake.
    bool start(const QString &fmreport, const QString &device, fm::EcrSim &sim)
    {
        m_process.start(fmreport, {QStringLiteral("--dir"), m_dir.path(), QStringLiteral("find"),
                                   QStringLiteral("--port"), device,
                                   QStringLiteral("--handshake-wait"), QStringLiteral("30000")});
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor([&] { return sim.stats().handshakes >= 1; }, 20000);
    }
    ~PortHolder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill(); // our own child, still running
            m_process.waitForFinished(10000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};
