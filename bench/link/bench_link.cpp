// Link figures: CPU of a long wait on a silent line, per-exchange time of
// Transact against the simulator over a pseudo-terminal, codec throughput.
//
//   bench_link [--ecrsim PATH] [--exchanges N] [--wait-ms MS]
#include "base/Paths.h"
#include "link/Defs.h"
#include "link/FrameCodec.h"
#include "link/VaskIBus.h"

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
double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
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
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    ::close(s);
    *master = m;
    *slavePath = QString::fromLocal8Bit(name);
    return true;
}

void silentWait(int waitMs)
{
    int master = -1;
    QString device;
    if (!silentLine(&master, &device)) {
        std::printf("silent wait: no pseudo-terminal\n");
        return;
    }
    TVaskIBusComm bus;
    bus.TraceEnabled = -1;
    bus.CommName = device;
    bus.SetActive(true);
    uint8_t frame[kFrameWithTrailer];
    uint8_t block[kBlockSize] = {};
    SetBlockChecksum(block);
    EncodeFrame(block, frame);
    frame[301] = 0xFF;

    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    bus.SendRaw(frame, kFrameWithTrailer);
    bus.SetRxMode(TVaskIBusComm::RxFrame);
    const int result = bus.WaitReply(waitMs);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    bus.SetActive(false);
    ::close(master);
    std::printf("WaitReply(%d) on a silent line: result %d after %.3f s wall, %.4f s CPU = %.3f %% "
                "of one core\n",
                waitMs, result, seconds, cpu, 100.0 * cpu / seconds);
}

void roundTrips(const QString &ecrsim, int count)
{
    QProcess sim;
    sim.setProgram(ecrsim);
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start();
    if (!sim.waitForStarted() || !sim.waitForReadyRead(5000)) {
        std::printf("round trips: cannot start %s\n", qPrintable(ecrsim));
        return;
    }
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();

    TVaskIBusComm bus;
    bus.TraceEnabled = -1;
    bus.CommName = device;
    bus.RetryInterval = 2000;
    bus.RetryCount = 0;
    bus.SetBaudRate(4);
    bus.SetActive(true);
    if (!bus.Connect(kRegisterNumber, false)) {
        std::printf("round trips: no connection on %s\n", qPrintable(device));
        bus.SetActive(false);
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
        bus.BlockData.fill(0);
        QElapsedTimer t;
        t.start();
        if (!bus.Transact(kStatusCommand, kStatusParameter))
            ++failures;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        // Keep the trace from growing without bound over thousands of exchanges.
        if (bus.TraceLines.size() > 100000)
            bus.TraceLines.clear();
    }
    const double total = double(all.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    bus.Disconnect(kRegisterNumber, kDisconnectDone);
    bus.SetActive(false);
    sim.terminate();
    sim.waitForFinished();

    std::sort(ms.begin(), ms.end());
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
    for (int i = 0; i < kBlockSize; ++i)
        block[i] = uint8_t(i * 31 + 7);
    SetBlockChecksum(block);
    uint8_t frame[kFrameSize];
    uint8_t back[kBlockSize];
    bool error = false;
    unsigned sink = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i) {
        block[3] = uint8_t(i);
        SetBlockChecksum(block);
        EncodeFrame(block, frame);
        DecodeFrame(frame, back, error);
        sink += back[3];
    }
    const double s = double(t.nsecsElapsed()) / 1e9;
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
    p.process(app);

    QTemporaryDir dir; // DEBUG.LOG goes here, not into the build
    setAppDir(dir.path());

    codec(200000);
    silentWait(p.value(waitOpt).toInt());
    if (QFileInfo(p.value(simOpt)).isExecutable())
        roundTrips(p.value(simOpt), p.value(countOpt).toInt());
    else
        std::printf("round trips skipped: no simulator at %s\n", qPrintable(p.value(simOpt)));
    return 0;
}
