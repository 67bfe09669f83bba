// Figures for the report upload, against the ecrsim program:
//   line   a 500-page Detail report with ecrsim pacing the line at 115200 bit/s
//          both ways: the page loop's time over the time the line needs for
//          the bytes it exchanged (bytes x 10 / 115200). Goal: at most 1.05.
//   network the same through ser2net in front of ecrsim, over RFC 2217 on the
//          loopback interface (rfc2217://127.0.0.1:PORT), ser2net set up as the
//          user documentation advises for a register (chardelay off,
//          tcp(nodelay)). Goal: at most 1.05.
//   scale  a 20,000-page Summary report (200,000 lines) without pacing: pages
//          per second, total time, peak memory, and the page rate early and
//          late in the run (the grid arrangement must stay linear).
//   arrange the Summary arrangement alone, 200,000 lines, into the report text
//          model and into the report window's grid: each tenth's time.
// Usage: bench_upload [line|network|scale|arrange|all] [--pages N] [--window] [--no-trace]
//                     [--ser2net-as-installed]
//   --window   upload into (and arrange in) the report window's grid, offscreen,
//              instead of the bare report text model
//   --ser2net-as-installed  network: ser2net with its own defaults (character
//              delay on, no TCP_NODELAY), for comparison
// Exit status 1 when a goal is missed.
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/ProgressSink.h"
#include "base/Texts.h"
#include "jobs/UploadFlow.h"
#include "link/Defs.h"
#include "link/RegisterLink.h"
#include "reports/ReportWindow.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "tests/common/Ser2Net.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <time.h>

using namespace fm;

namespace {

constexpr int kRequestBytes = 302; // a request frame and its 0xFF trailer
constexpr int kReplyBytes = 301;

long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Notes when the stages begin and the time of every page.
class BenchSink : public ProgressSink
{
public:
    QElapsedTimer clock;
    qint64 loopStartNs = -1; // the report request goes out
    qint64 loopEndNs = -1;   // the last page is in
    QList<qint64> pageNs;    // when page n (index n-1) was asked for
    QList<qint64> pageCpuNs; // this thread's CPU time then

    void show() override {}
    void close() override {}
    void showStatus(bool, const QString &text) override
    {
        if (text == QStringLiteral("FM Report..."))
            loopStartNs = clock.nsecsElapsed();
        else if (text.startsWith(texts().disconnectText))
            loopEndNs = clock.nsecsElapsed();
    }
    void setMargin(int) override {}
    void setProgress(int current) override
    {
        if (current == pageNs.size() + 1) {
            pageNs.append(clock.nsecsElapsed());
            pageCpuNs.append(threadCpuNs());
        }
    }
    fm::ProgressState progressState() const override { return fm::ProgressState::Working; }
    void waitForAcknowledge() override {}
};

struct Sim
{
    QProcess process;
    QString link;
    bool start(const QString &dir, const QStringList &options)
    {
        link = dir + QStringLiteral("/ecr.tty");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ECRSIM_PATH),
                      QStringList{QStringLiteral("--link"), link} + options);
        if (!process.waitForStarted())
            return false;
        for (int i = 0; i < 100 && !QFileInfo::exists(link); ++i)
            QThread::msleep(20);
        return QFileInfo::exists(link);
    }
    ~Sim()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
};

struct Run
{
    UploadOutcome out;
    double totalS = 0;
    BenchSink sink;
};

// Where the report lines go: the report window on screen, as the operator
// sees it, or the bare line store alone.
struct Target
{
    std::unique_ptr<ReportWindow> reportWindow;
    std::unique_ptr<ReportLines> bare;
    ReportLines *lines = nullptr;

    Target(ReportListStore &listStore, bool window)
    {
        if (window) {
            reportWindow = std::make_unique<ReportWindow>(&listStore);
            reportWindow->resize(684, 447);
            reportWindow->show();
            lines = reportWindow->reportLines();
        } else {
            bare = std::make_unique<ReportLines>();
            lines = bare.get();
        }
    }
};

void upload(UploadKind kind, const QString &device, bool window, bool trace, Run &run)
{
    ReportListStore listStore;
    QObject::connect(&listStore, &ReportListStore::listError, &listStore, &Messages::error);
    listStore.openList();
    RegisterLink bus;
    bus.traceEnabled = trace;
    setUploadRetrySettings(bus, kind);

    Target target(listStore, window);
    UploadJob job{bus, run.sink, *target.lines};
    job.listStore = &listStore;
    job.execute = [](UploadRange &r) {
        r.reportFileName = QStringLiteral("bench_1_1.txt");
        r.replace = true; // each round saves over the one before
        r.rangeType = kRangeByZ;
        r.zFrom = 1;
        r.zTo = 1;
        return true;
    };
    job.commName = device;
    job.baudIndex = 4;
    run.sink.clock.start();
    run.out = uploadReport(kind, job);
    run.totalS = run.sink.clock.nsecsElapsed() / 1e9;
}

bool lineEfficiency(const QString &dir, int pages, bool window, bool trace, bool network,
                    Ser2Net::Setup serverSetup = Ser2Net::ForRegister)
{
    Sim sim;
    if (!sim.start(dir,
                   {QStringLiteral("--pace"), QStringLiteral("--pages"), QString::number(pages)})) {
        std::printf("line: ecrsim did not start\n");
        return false;
    }
    // Over the network: ser2net in front of the simulator's device.
    Ser2Net server;
    QString port = sim.link;
    if (network) {
        QString error;
        if (!server.start(QFileInfo(sim.link).canonicalFilePath(), QStringLiteral("115200n81"),
                          &error, serverSetup)) {
            std::printf("network: %s\n", qPrintable(error));
            return false;
        }
        port = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.rfc2217Port);
    }
    Run run;
    upload(UploadKind::Detail, port, window, trace, run);
    if (run.out.result != UploadOutcome::Saved) {
        std::printf("line: the upload failed: %s\n", qPrintable(run.out.text));
        return false;
    }
    // The page loop: the report request and every page, each a request and a reply.
    const qint64 exchanges = 1 + qint64(run.out.pages);
    const qint64 bytes = exchanges * (kRequestBytes + kReplyBytes);
    const double lineS = double(bytes) * 10 / 115200;
    const double loopS = (run.sink.loopEndNs - run.sink.loopStartNs) / 1e9;
    const double ratio = loopS / lineS;
    const bool met = ratio <= 1.05;
    std::printf("Line efficiency, Detail of %u pages at 115200 bit/s, paced by ecrsim%s%s\n",
                run.out.pages, window ? ", into the report window" : "",
                !network ? ""
                : serverSetup == Ser2Net::ForRegister
                    ? ", through ser2net (chardelay off, nodelay) over RFC 2217 on the loopback"
                      " interface"
                    : ", through ser2net as installed over RFC 2217 on the loopback interface");
    std::printf("  page loop        %8.3f s for %lld bytes (line time %.3f s)\n", loopS,
                (long long)bytes, lineS);
    std::printf("  efficiency       %8.3f  (upload time / line time; goal <= 1.05)  %s\n", ratio,
                met ? "ok" : "MISSED");
    std::printf("  whole command    %8.3f s (handshake at 9600 bit/s and status included)\n",
                run.totalS);
    // Each page's exchange against its line time: the spread shows whether
    // the excess is a steady cost per exchange or the odd late wake-up.
    QList<double> ms;
    const QList<qint64> &t = run.sink.pageNs;
    for (int i = 1; i < t.size(); ++i)
        ms.append((t[i] - t[i - 1]) / 1e6);
    std::sort(ms.begin(), ms.end());
    if (!ms.isEmpty())
        std::printf("  one exchange     min %.2f ms, median %.2f ms, 90%% %.2f ms, max %.2f ms"
                    " (line time %.2f ms)\n",
                    ms.first(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.last(),
                    (kRequestBytes + kReplyBytes) * 10 / 115.2);
    return met;
}

bool scale(const QString &dir, int pages, bool window, bool trace)
{
    Sim sim;
    if (!sim.start(dir, {QStringLiteral("--pages"), QString::number(pages)})) {
        std::printf("scale: ecrsim did not start\n");
        return false;
    }
    const long before = peakKiB();
    Run run;
    upload(UploadKind::Summary, sim.link, window, trace, run);
    if (run.out.result != UploadOutcome::Saved) {
        std::printf("scale: the upload failed: %s\n", qPrintable(run.out.text));
        return false;
    }
    const double loopS = (run.sink.loopEndNs - run.sink.loopStartNs) / 1e9;
    std::printf("Scale, Summary of %u pages (%lld lines) without pacing%s%s\n", run.out.pages,
                (long long)run.out.lines, window ? ", into the report window" : "",
                trace ? "" : ", trace off");
    std::printf("  page loop        %8.2f s   %8.0f pages/s\n", loopS, run.out.pages / loopS);
    std::printf("  whole command    %8.2f s (saving %s and the list included)\n", run.totalS,
                qPrintable(QFileInfo(run.out.path).fileName()));
    std::printf("  peak memory      %8.1f MiB (%.1f MiB before the run)\n", peakKiB() / 1024.0,
                before / 1024.0);

    // Linear: the program's own CPU time per page (the line and the other
    // processes of a busy machine do not enter it), last tenth against the
    // first; the wall-clock rate by tenths shows the rest.
    const QList<qint64> &t = run.sink.pageNs;
    const QList<qint64> &cpu = run.sink.pageCpuNs;
    const int tenth = int(t.size()) / 10;
    bool linear = true;
    if (tenth >= 10) {
        const auto cpuPerPage = [&](int k) {
            const int a = k * tenth, b = (k + 1) * tenth - (k == 9);
            return (cpu[b] - cpu[a]) / 1e3 / (b - a);
        };
        const double first = cpuPerPage(0), last = cpuPerPage(9);
        linear = last <= 1.25 * first + 20;
        std::printf("  CPU per page     %8.0f us in the first tenth, %.0f us in the last  %s\n",
                    first, last, linear ? "ok (no slow-down as the grid grows)" : "SLOWS DOWN");
        std::printf("  pages/s by tenths");
        for (int k = 0; k < 10; ++k) {
            const int a = k * tenth, b = (k + 1) * tenth - (k == 9);
            std::printf(" %.0f", (b - a) / ((t[b] - t[a]) / 1e9));
        }
        std::printf("\n");
    }
    return linear;
}

// The Summary arrangement alone, 200,000 lines into the grid: the time of
// each tenth, so a cost that grows with the grid shows at once.
bool arrangement(int lines, bool window)
{
    ReportListStore listStore;
    Target target(listStore, window);
    ReportLines *report = target.lines;
    report->setRowCount(5);
    const QByteArray line("Z:0001        02/01/2013");
    QList<double> tenths;
    QElapsedTimer t;
    t.start();
    const int step = lines / 10;
    for (int i = 1; i <= lines; ++i) {
        appendSummaryLine(*report, line);
        if (i % 10 == 0)
            QCoreApplication::processEvents(); // a page's worth: what the link's wait lets through
        if (i % step == 0)
            tenths.append(t.nsecsElapsed() / 1e6);
    }
    const double first = tenths[0];
    const double last = tenths.last() - tenths[tenths.size() - 2];
    const bool linear = last <= 1.5 * first + 5;
    std::printf("Summary arrangement of %d lines%s\n", lines,
                window ? " into the report window (offscreen)" : " into the report text model");
    std::printf("  total            %8.1f ms   first tenth %.1f ms, last tenth %.1f ms  %s\n",
                tenths.last(), first, last, linear ? "ok (linear)" : "GROWS");
    return linear;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString what = QStringLiteral("all");
    int pages = -1;
    bool window = false, trace = true;
    Ser2Net::Setup serverSetup = Ser2Net::ForRegister;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pages") && i + 1 < args.size())
            pages = args[++i].toInt();
        else if (args[i] == QLatin1String("--window"))
            window = true;
        else if (args[i] == QLatin1String("--no-trace"))
            trace = false;
        else if (args[i] == QLatin1String("--ser2net-as-installed"))
            serverSetup = Ser2Net::AsInstalled;
        else
            what = args[i];
    }
    QTemporaryDir dir;
    setAppDir(dir.path());

    bool ok = true;
    if (what == QLatin1String("line") || what == QLatin1String("all"))
        ok = lineEfficiency(dir.path(), pages > 0 ? pages : 500, window, trace, false) && ok;
    if (what == QLatin1String("network") || what == QLatin1String("all"))
        ok =
            lineEfficiency(dir.path(), pages > 0 ? pages : 500, window, trace, true, serverSetup) &&
            ok;
    if (what == QLatin1String("scale") || what == QLatin1String("all"))
        ok = scale(dir.path(), pages > 0 ? pages : 20000, window, trace) && ok;
    if (what == QLatin1String("arrange") || what == QLatin1String("all")) {
        ok = arrangement(200000, false) && ok;
        if (window)
            ok = arrangement(200000, true) && ok;
    }
    return ok ? 0 : 1;
}
