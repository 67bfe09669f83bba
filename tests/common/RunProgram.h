#pragma once

// A program under test run as a user runs it: to its end, with what it
// printed and how it ended.

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>

namespace fm {

struct ProgramRun
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Sends a signal to a child that is still running; false when it has ended.
// Once a QProcess has ended its processId() is 0, and kill(0, ...) would hit
// the whole process group: the test run (ctest) included.
inline bool signalChild(QProcess &p, int signal)
{
    const qint64 pid = p.processId();
    if (p.state() != QProcess::Running || pid <= 0)
        return false;
    return ::kill(pid_t(pid), signal) == 0;
}

// interruptWhen, when given, is asked every few milliseconds while the
// program runs (for 20 s at most); once it says yes the program gets
// `signal` (Ctrl-C unless told otherwise), if it still runs.
// stdoutFile, when given, takes the standard output instead.
inline ProgramRun runProgram(const QString &program, const QStringList &args,
                             const std::function<bool()> &interruptWhen = {},
                             const QString &stdoutFile = {}, int timeoutMs = 60000,
                             int signal = SIGINT)
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile, QIODevice::Append);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForStarted())
        return r;
    if (interruptWhen) {
        QElapsedTimer clock;
        clock.start();
        while (!interruptWhen() && clock.elapsed() < 20000)
            QTest::qWait(5);
        signalChild(p, signal);
    }
    // A program still running at the time-out has hung: it ends as a crash
    // (a finished-looking exit code 0 would pass for success).
    p.waitForFinished(timeoutMs);
    if (p.state() == QProcess::NotRunning) {
        r.exitCode = p.exitCode();
        r.status = p.exitStatus();
    } else {
        p.kill();
        p.waitForFinished();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace fm
