// Link figures: CPU of a long wait on a silent line, per-exchange time of
// transact() against the simulator over a pseudo-terminal, codec throughput.
//
//   bench_link [--ecrsim PATH] [--exchanges N] [--wait-ms MS]
#include "base/Paths.h"
#include "link/Defs.h"
#include "link/FrameCodec.h"
#include "link/RegisterLink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace fm;

namespace {
// User plus system CPU time of this process since it started, so only the difference of two calls
// means anything. RUSAGE_SELF leaves out child processes, which keeps the simulator's own work out
// of the link figures.
double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds are summed apart and joined as a double, so no carry is needed: 1 s
    // + 200000 us user and 0 s + 900000 us system give 1 + 1.1 = 2.1.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// A pseudo-terminal nobody answers on: the slave is what the link opens.
bool silentLine(int *master, QString *slavePath)
{
    int m = -1, s = -1;
    char name[256] = {};
    if (openpty(&m, &s, name, nullptr, nullptr) != 0)
        return false;
    // Raw mode stops the terminal layer from echoing or translating bytes. On success the master
    // stays open and belongs to the caller, who must close it.
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    ::close(s);
    *master = m;
    *slavePath = QString::fromLocal8Bit(name);
    return true;
}

// Sends one valid frame to a line where no answer comes, then compares the CPU used during the
// wait with the wall time.
void silentWait(int waitMs)
{
    int master = -1;
    QString device;
    if (!silentLine(&master, &device)) {
        std::printf("silent wait: no pseudo-terminal\n");
        return;
    }
    RegisterLink bus;
    bus.traceEnabled = true;
    bus.commName = device;
    bus.setActive(true);
    uint8_t frame[kFrameWithTrailer];
    uint8_t block[kBlockSize] = {};
    setBlockChecksum(block);
    encodeFrame(block, frame);
    frame[301] = 0xFF;

    // The CPU reading brackets the wall timer on both sides, and both figures include the send as
    // well as the wait.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bus.sendRaw(frame, kFrameWithTrailer);
    const int result = bus.waitReply(RegisterLink::RxFrame, waitMs);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    bus.setActive(false);
    ::close(master);
    // For example, 0.005 s of CPU over 5 s of wall time prints as 0.100 %.
    std::printf("WaitReply(%d) on a silent line: result %d after %.3f s wall, %.4f s CPU = %.3f %% "
                "of one core\n",
                waitMs, result, seconds, cpu, 100.0 * cpu / seconds);
}

// Runs the simulator as a child process, connects to the device it names, and times count status
// exchanges one by one.
void roundTrips(const QString &ecrsim, int count)
{
    QProcess sim;
    sim.setProgram(ecrsim);
    // Standard error stays out of the output that is read below for the device path.
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start();
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
        std::printf("round trips: cannot start %s\n", qPrintable(ecrsim));
        return;
    }
    // The simulator's first output line must be the device path; trimming takes off the line end.
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    RegisterLink bus;
    bus.traceEnabled = true;
    bus.commName = device;
    bus.retryInterval = 2000;
    // No further attempts: a lost reply counts as a failure at once instead of hiding in one long
    // exchange.
    bus.retryCount = 0;
    bus.setBaudIndex(4);
    bus.setActive(true);
    if (!bus.connectRegister(kRegisterNumber, false)) {
        std::printf("round trips: no connection on %s\n", qPrintable(device));
        bus.setActive(false);
        sim.terminate();
        sim.waitForFinished();
        return;
    }
    std::vector<double> ms;
    ms.reserve(size_t(count));
    int failures = 0;
    const double cpu0 = cpuSeconds();
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        // A failed exchange is counted and still timed, so its duration enters the percentiles and
        // the maximum.
        if (!bus.transact(kStatusCommand, kStatusParameter, {}))
            ++failures;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Keep the trace from growing without bound over thousands of exchanges.
        if (bus.traceLines.size() > 100000)
            bus.traceLines.clear();
    }
    // Both totals are read before the disconnect, so closing down does not count. They do include
    // clearing the trace.
    const double total = double(all.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    bus.disconnectRegister(kRegisterNumber, kDisconnectDone);
    bus.setActive(false);
    sim.terminate();
    sim.waitForFinished();

    // The percentiles need sorted times, and so do front() and back(), which serve as minimum and
    // maximum.
    std::sort(ms.begin(), ms.end());
    // Picks a sample without interpolating: with 2000 times, 0.5 takes index 1000 and 0.99 takes
    // index 1980. The min() keeps a p of 1 on the last element.
    auto pct = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    std::printf(
        "Transact round trips over a pty against ecrsim (no pacing, tracing on): %d exchanges, %d "
        "failed\n"
        "  per exchange: median %.3f ms, p99 %.3f ms, min %.3f ms, max %.3f ms; %.0f exchanges/s;"
        " link CPU %.3f ms per exchange\n",
        count, failures, pct(0.5), pct(0.99), ms.front(), ms.back(), double(count) / total,
        1000.0 * cpu / count);
}

void codec(int frames)
{
    uint8_t block[kBlockSize];
    // Fills the block with a repeatable pattern that wraps at 256: 7, 38, 69 and so on, with index
    // 9 giving 286 - 256 = 30.
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = uint8_t(i * 31 + 7);
    setBlockChecksum(block);
    uint8_t frame[kFrameSize];
    uint8_t back[kBlockSize];
    bool error = false;
    unsigned sink = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i) {
        // One data byte changes on each pass, so the checksum has to be computed anew before
        // encoding.
        block[3] = uint8_t(i);
        setBlockChecksum(block);
        encodeFrame(block, frame);
        decodeFrame(frame, back, error);
        // Using a decoded byte, and testing the sum in the printout, gives the loop a visible
        // result, so the compiler cannot drop the work.
        sink += back[3];
    }
    const double s = double(t.nsecsElapsed()) / 1e9;
    // MB here means a million bytes of encoded frames. 200000 frames in 2 s would print as 100000
    // frames/s and 10 us per cycle.
    std::printf("Codec: %d checksum+encode+decode cycles in %.3f s = %.0f frames/s, %.1f MB/s of "
                "frames, %.2f us per cycle%s\n",
                frames, s, frames / s, frames * double(kFrameSize) / s / 1e6, 1e6 * s / frames,
                (error || sink == 12345) ? " (checksum error!)" : "");
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    // The default path is the program's own folder, which Qt can tell only once the application
    // object exists.
    const QCommandLineOption simOpt(
        QStringLiteral("ecrsim"), QStringLiteral("The simulator program."), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/ecrsim"));
    const QCommandLineOption countOpt(QStringLiteral("exchanges"),
                                      QStringLiteral("Round trips (2000)."), QStringLiteral("n"),
                                      QStringLiteral("2000"));
    const QCommandLineOption waitOpt(QStringLiteral("wait-ms"),
                                     QStringLiteral("Silent wait (5000)."), QStringLiteral("ms"),
                                     QStringLiteral("5000"));
    p.addOptions({simOpt, countOpt, waitOpt});
    // process() ends the program itself for --help or an unknown option.
    p.process(app);

    QTemporaryDir dir; // DEBUG.LOG goes here, not into the build
    // Set before any link is created. The folder is deleted when dir goes out of scope at the end
    // of main.
    setAppDir(dir.path());

    codec(200000);
    silentWait(p.value(waitOpt).toInt());
    // A missing simulator skips only this part; the codec and silent-line figures are already
    // printed.
    if (QFileInfo(p.value(simOpt)).isExecutable())
        roundTrips(p.value(simOpt), p.value(countOpt).toInt());
    else
        std::printf("round trips skipped: no simulator at %s\n", qPrintable(p.value(simOpt)));
    return 0;
}
