// Register search figures: the time to find a register on the third of four
// ports (the other three silent) at each of its line rates, against the
// handshake waits the search must sit through to get there.
//
//   bench_find [--wait MS]   (default: the 800 ms of every handshake attempt)
#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "jobs/FindRegister.h"
#include "link/RegisterLink.h"
#include "tools/ecrsim/EcrSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

using namespace fm;

namespace {
// Notes when the third port is done and stops the search there: what comes
// after the register was found is not part of finding it.
class StopAfterThird : public ProgressSink
{
public:
    void show() override { state = ProgressState::Working; }
    void close() override {}
    void showStatus(bool, const QString &) override {}
    void setMargin(int) override {}
    void setProgress(int current) override
    {
        if (current == 3) {
            foundAfterMs = clock.elapsed();
            state = ProgressState::Closed;
        }
    }
    ProgressState progressState() const override { return state; }
    void waitForAcknowledge() override { state = ProgressState::Closed; }

    QElapsedTimer clock;
    qint64 foundAfterMs = -1;
    ProgressState state = ProgressState::Working;
};

// Attempt (1-based) at which the handshake first tries each rate index.
constexpr int kFirstAttempt[5] = {1, 3, 4, 5, 6};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption waitOpt(QStringLiteral("wait"),
                                     QStringLiteral("Handshake wait per attempt, ms."),
                                     QStringLiteral("MS"), QStringLiteral("800"));
    parser.addOption(waitOpt);
    parser.addHelpOption();
    parser.process(app);
    const int wait = qMax(1, parser.value(waitOpt).toInt());

    QTemporaryDir dir;
    setAppDir(dir.path());
    std::printf("register on port 3 of 4, ports 1, 2 and 4 silent; handshake wait %d ms\n", wait);
    std::printf("%8s %10s %12s %8s\n", "rate", "found ms", "waits ms", "ratio");
    for (int rate = 0; rate < 5; ++rate) {
        std::vector<std::unique_ptr<EcrSim>> sims;
        QStringList devices;
        for (int i = 0; i < 4; ++i) {
            SimOptions o;
            o.silent = i != 2;
            o.rateIndex = rate;
            sims.push_back(std::make_unique<EcrSim>(o));
            if (!sims.back()->start()) {
                std::printf("no pseudo-terminal\n");
                return 1;
            }
            devices << sims.back()->devicePath();
        }
        RegisterLink bus;
        bus.handshakeWait = wait;
        StopAfterThird sink;
        sink.clock.start();
        const QList<PortProbe> probes = findRegisterOnPorts(bus, sink, devices);
        if (probes.value(2).outcome != PortProbe::Found) {
            std::printf("%8d not found\n", RegisterLink::baudRates[rate]);
            continue;
        }
        // Two silent ports of ten waits each, then the failed attempts on the third.
        const qint64 waits = qint64(wait) * (2 * 10 + kFirstAttempt[rate] - 1);
        std::printf("%8d %10lld %12lld %8.3f\n", RegisterLink::baudRates[rate],
                    static_cast<long long>(sink.foundAfterMs), static_cast<long long>(waits),
                    double(sink.foundAfterMs) / double(waits));
        for (auto &s : sims)
            s->stop();
    }
    return 0;
}
