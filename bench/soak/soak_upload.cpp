// Noisy-line soak: many Detail and Summary uploads in one process, against the
// register simulator on a pseudo-terminal, each run with its own seeded mix of
// line faults: bit errors, lost and doubled bytes (both ways), noise after
// replies, replies late past the time-out, 0x05 now and then, and a register
// that goes silent part-way through a report.
//
// Every run must end in exactly one of two ways:
//   saved    the report file is byte for byte what the simulator's fiscal
//            memory gives (computed here, not by the upload code), the list
//            has its entry, the port is closed;
//   stopped  a clean error stop: no file, no list entry, the port closed.
// Anything else is a fault: a wrong report, a stop that saved something or
// left the port open, a run that did not end (hang). The process memory is
// read at the start, the middle and the end.
//
// A wrong report is traced to its cause from DEBUG.LOG: a corrupted frame
// whose additive checksum still matched (the protocol's limit), or an answer
// meant for an earlier request taken for a later one. Every wrong report makes
// the soak fail, unless --accept-checksum-limit lets those of the first kind
// pass; they are counted and printed either way.
//
// soak_upload --help lists the options. Exit status 0 when there is no fault;
// 1 otherwise; 2 for a wrong option.
#include "tests/common/UploadTestKit.h"

#include "base/Messages.h"
#include "base/Paths.h"
#include "base/ReadMode.h"
#include "base/Texts.h"
#include "jobs/UploadFlow.h"
#include "link/Defs.h"
#include "link/FrameCodec.h"
#include "link/RegisterLink.h"
#include "store/ReportLines.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "tools/ecrsim/EcrSim.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace fm;

namespace {

struct Config
{
    int runs = 300;
    quint64 seed = 1;
    double bitErrors = 3e-4; // per byte, each way
    int retryMs = 150;
    int retryCount = 4;
    bool verbose = false;
    int first = 0;       // the first run (to repeat one run of a longer soak)
    QString keepTraces;  // a folder for the traces of faulty runs
    bool simLog = false; // the simulator's log on standard error
    bool acceptChecksumLimit = false;
};

const char kUsage[] =
    "usage: soak_upload [options]\n"
    "  --runs N                 uploads to run (300)\n"
    "  --seed S                 seed of the fault plans (1)\n"
    "  --bit-errors R           chance of a flipped bit per byte, each way (3e-4)\n"
    "  --retry-ms MS            the link's reply time-out (150)\n"
    "  --retry-count N          the link's further attempts (4)\n"
    "  --first RUN              start at this run (a run's plan depends only on the\n"
    "                           seed and its number, so one run can be repeated)\n"
    "  --keep-traces DIR        copy DEBUG.LOG of every faulty run into DIR\n"
    "  --accept-checksum-limit  a wrong report caused by a corrupted frame whose\n"
    "                           checksum still matched (the protocol's limit) is\n"
    "                           counted but does not fail the soak\n"
    "  --sim-log                the simulator's log on standard error\n"
    "  --verbose                one line per run\n"
    "  --help                   this text\n"
    "Exit status: 0 no fault, 1 faults (any wrong report, unless accepted as above),\n"
    "2 a wrong option.\n";

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.size() > 1 ? v[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One run's plan, drawn from its own seed so that any run can be repeated.
struct Plan
{
    UploadKind kind = UploadKind::Detail;
    int from = 1, to = 1;
    SimOptions sim;
    QString name;
    QString faults; // what was switched on, for the log
};

Plan makePlan(const Config &c, int run)
{
    QRandomGenerator rng(quint32(c.seed * 7919 + quint64(run)));
    Plan p;
    p.kind = run % 2 ? UploadKind::Summary : UploadKind::Detail;
    p.from = 1 + int(rng.bounded(300));
    p.to = p.from + int(rng.bounded(p.kind == UploadKind::Detail ? 14 : 40));
    p.name = QStringLiteral("soak_%1.txt").arg(run % 8);

    SimOptions &o = p.sim;
    o.seed = c.seed * 1000003 + quint64(run);
    o.rateIndex = 0;
    o.bitErrorRate = c.bitErrors;
    o.dropRate = c.bitErrors / 3;
    o.duplicateRate = c.bitErrors / 3;
    o.noiseRate = 0.05;
    o.lateRate = 0.03;
    o.lateMs = c.retryMs + 50 + int(rng.bounded(150));
    o.nakRate = 0.004;
    o.faultsOnReceive = rng.bounded(2) == 1;
    if (rng.bounded(20) == 0)
        o.silentAfterPage = 1 + rng.bounded(4);
    p.faults =
        QStringLiteral("ber %1%2%3")
            .arg(o.bitErrorRate)
            .arg(o.faultsOnReceive ? QStringLiteral(" both ways") : QString())
            .arg(o.silentAfterPage ? QStringLiteral(" silent after page %1").arg(o.silentAfterPage)
                                   : QString());
    return p;
}

// The frames of one run as DEBUG.LOG shows them: what was sent, what was taken.
struct Exchange
{
    QByteArray sent;     // the request block (259 bytes), empty if none decoded
    QByteArray received; // the reply block (261 bytes) or one control byte
};

QList<Exchange> exchangesOf(const QByteArray &trace)
{
    QList<Exchange> out;
    const QList<QByteArray> lines = trace.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const bool send = lines[i].startsWith(">>>>>>Send data");
        const bool recv = lines[i].startsWith(">>>>>>Receive data");
        if (!send && !recv)
            continue;
        QByteArray bytes;
        for (++i; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i)
            bytes += QByteArray::fromHex(lines[i].trimmed().replace(' ', ""));
        if (send) {
            Exchange e;
            if (bytes.size() >= kFrameSize) {
                uint8_t block[kBlockSize];
                bool bad = false;
                decodeFrame(reinterpret_cast<const uint8_t *>(bytes.constData()), block, bad);
                e.sent = QByteArray(reinterpret_cast<const char *>(block), kBlockContent);
            }
            out << e;
        } else if (!out.isEmpty()) {
            if (bytes.size() >= kFrameSize) {
                uint8_t block[kBlockSize];
                bool bad = false;
                decodeFrame(reinterpret_cast<const uint8_t *>(bytes.constData()), block, bad);
                out.last().received = QByteArray(reinterpret_cast<const char *>(block),
                                                 bad ? kBlockSize : kBlockContent);
                if (bad)
                    out.last().received += "bad"; // marks a frame that failed its checksum
            } else {
                out.last().received = bytes;
            }
        }
    }
    return out;
}

QByteArray blockContent(uint8_t command, uint16_t parameter, const QByteArray &data)
{
    QByteArray b(kBlockContent, '\0');
    b[0] = char(command);
    b[1] = char(parameter & 0xFF);
    b[2] = char(parameter >> 8);
    b.replace(3, kDataSize, data.leftJustified(kDataSize, '\0', true));
    return b;
}

struct Totals
{
    int runs = 0, detail = 0, summary = 0;
    int saved = 0, stopped = 0;
    QMap<QString, int> stopsByStage;
    int wrongChecksumLimit = 0; // wrong report, a corrupted frame passed the checksum
    int wrongStale = 0;         // wrong report, an earlier request's answer taken
    int wrongOther = 0;
    int dirtyStops = 0;   // stopped, yet something saved or the port open
    int otherResults = 0; // open or save failures
    int hangs = 0;
    int framesTaken = 0;   // reply frames the link accepted with a good checksum
    int corruptPassed = 0; // of which not a frame the register sent
    int staleTaken = 0;    // of which a register frame meant for another request
    long rss[3] = {-1, -1, -1};
    qint64 ms = 0;
    QStringList faults;
};

bool isFaultyVerdict(const QString &verdict)
{
    return !verdict.startsWith(QLatin1String("saved")) &&
           !verdict.startsWith(QLatin1String("stopped"));
}

// Reads the options into *c. False when the program ends here, with *exitCode.
bool readConfig(const QStringList &args, Config *c, int *exitCode)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString v = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == QLatin1String("--runs")) {
            c->runs = v.toInt();
            ++i;
        } else if (a == QLatin1String("--seed")) {
            c->seed = v.toULongLong();
            ++i;
        } else if (a == QLatin1String("--bit-errors")) {
            c->bitErrors = v.toDouble();
            ++i;
        } else if (a == QLatin1String("--retry-ms")) {
            c->retryMs = v.toInt();
            ++i;
        } else if (a == QLatin1String("--retry-count")) {
            c->retryCount = v.toInt();
            ++i;
        } else if (a == QLatin1String("--verbose")) {
            c->verbose = true;
        } else if (a == QLatin1String("--first")) {
            c->first = v.toInt();
            ++i;
        } else if (a == QLatin1String("--keep-traces")) {
            c->keepTraces = v;
            ++i;
        } else if (a == QLatin1String("--sim-log")) {
            c->simLog = true;
        } else if (a == QLatin1String("--accept-checksum-limit")) {
            c->acceptChecksumLimit = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            *exitCode = 0;
            return false;
        } else {
            std::fprintf(stderr, "soak_upload: unknown option %s\n%s", qPrintable(a), kUsage);
            *exitCode = 2;
            return false;
        }
    }
    return true;
}

// The hard watchdog: ends the process when a run outlives its limit even
// after the soft watchdog's Abort.
class HardWatchdog
{
public:
    HardWatchdog(const QElapsedTimer &clock, int limitMs)
        : m_thread([this, &clock, limitMs] {
              while (!m_done) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(500));
                  const qint64 s = m_runStartedMs;
                  if (s >= 0 && clock.elapsed() - s > limitMs) {
                      std::fprintf(stderr, "HANG: a run did not end in %d ms even after Abort\n",
                                   limitMs);
                      std::fflush(stderr);
                      _exit(3);
                  }
              }
          })
    {
    }
    ~HardWatchdog() { stop(); }

    void runStarted(qint64 atMs) { m_runStartedMs = atMs; }
    void runEnded() { m_runStartedMs = -1; }
    void stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<qint64> m_runStartedMs{-1};
    std::atomic<bool> m_done{false};
    std::thread m_thread; // last: it starts at once and reads the members above
};

// The watchdogs of a run: the soft one's bound, the hard one and its clock.
struct Watchdogs
{
    int boundMs;
    HardWatchdog &hard;
    const QElapsedTimer &clock;
};

// One upload of the plan's range, as the user starts it. *hung when the soft
// watchdog had to abort the link's wait.
UploadOutcome uploadWithin(const Plan &p, const Config &c, const QString &device, RegisterLink &bus,
                           ReportListStore &listStore, ReportLines &lines, const Watchdogs &watch,
                           bool *hung)
{
    bus.retryInterval = c.retryMs;
    bus.retryCount = uint8_t(c.retryCount);
    RecordingSink sink;
    sink.abort = [&bus] { bus.abort(); };
    UploadJob job{bus, sink, lines};
    job.listStore = &listStore;
    job.execute = [&](UploadRange &r) {
        r = UploadRange();
        r.rangeType = kRangeByZ;
        r.zFrom = p.from;
        r.zTo = p.to;
        r.reportFileName = p.name;
        r.replace = true; // rounds may repeat a name
        return true;
    };
    job.commName = device;
    job.baudIndex = 4;

    QTimer soft;
    soft.setSingleShot(true);
    QObject::connect(&soft, &QTimer::timeout, [&] {
        *hung = true;
        bus.abort();
        soft.start(200); // every later wait too
    });
    soft.start(watch.boundMs);
    watch.hard.runStarted(watch.clock.elapsed());
    const UploadOutcome outcome = uploadReport(p.kind, job);
    watch.hard.runEnded();
    soft.stop();
    return outcome;
}

// The reply blocks the register may send in a run: its pages, the report
// request's answer, the register information and the status.
QSet<QByteArray> registerReplies(const Plan &p, const FiscalMemory &memory,
                                 const QList<QByteArray> &pages, uint16_t mode)
{
    QSet<QByteArray> legit;
    for (const QByteArray &page : pages)
        legit << blockContent(kRegisterCommand, mode, page);
    {
        // The report request's answer: 0 (accepted) and the page count.
        QByteArray accepted(kDataSize, '\0');
        const uint32_t n = uint32_t(pages.size());
        for (int i = 0; i < 4; ++i)
            accepted[1 + i] = char((n >> (8 * i)) & 0xFF);
        legit << blockContent(kRegisterCommand, mode, accepted);
    }
    legit << blockContent(kRegisterCommand, kInfoParameter,
                          FiscalMemory::infoData(p.sim.modelName, p.sim.infoValue));
    legit << blockContent(0, 0, memory.statusData(p.sim.memoryClosed));
    return legit;
}

// Reply frames the link took with a good checksum, and of them those the
// register never sent (corrupt) or sent for another page (stale).
struct TakenFrames
{
    int taken = 0;
    int corrupt = 0;
    int stale = 0;
};

TakenFrames checkTakenFrames(const QList<Exchange> &ex, const QSet<QByteArray> &legit,
                             const QList<QByteArray> &pages, uint16_t mode, bool verbose)
{
    TakenFrames f;
    for (const Exchange &e : ex) {
        if (e.received.size() != kBlockContent)
            continue; // a control byte, or a frame that failed its checksum
        ++f.taken;
        if (!legit.contains(e.received)) {
            if (verbose)
                std::printf("  not a register frame: %s\n",
                            e.received.left(24).toHex(' ').constData());
            ++f.corrupt;
            continue;
        }
        // A page answer must be the page that was asked for.
        const bool pageRequest = e.sent.size() == kBlockContent &&
                                 uint8_t(e.sent[0]) == kRegisterCommand &&
                                 e.sent.mid(1, 2) == e.received.mid(1, 2) &&
                                 (uint8_t(e.sent[3]) | uint8_t(e.sent[4])) != 0;
        if (pageRequest) {
            const int asked = uint8_t(e.sent[3]) | uint8_t(e.sent[4]) << 8;
            const QByteArray want = asked >= 1 && asked <= pages.size()
                                        ? blockContent(kRegisterCommand, mode, pages[asked - 1])
                                        : QByteArray();
            if (e.received != want)
                ++f.stale;
        }
    }
    return f;
}

// What a run left behind, to judge it by.
struct RunEnd
{
    bool hung = false;
    UploadOutcome outcome;
    QString path;          // the report file
    QByteArray truth;      // what it must hold
    int entriesBefore = 0; // list entries before the run
    TakenFrames frames;
};

// The run's verdict, counted into the totals.
QString judgeRun(const RunEnd &r, const Plan &p, ReportListStore &listStore,
                 const RegisterLink &bus, Totals &t)
{
    const bool fileThere = QFile::exists(r.path);
    const bool entryThere = listStore.reportList->findCaption(p.name);
    if (r.hung) {
        ++t.hangs;
        return QStringLiteral("HANG");
    }
    if (r.outcome.result == UploadOutcome::Saved) {
        const bool same = readFile(r.path) == r.truth;
        const bool listed = entryThere && listStore.reportList->count() == r.entriesBefore + 1 &&
                            listStore.reportList->text(sType) == uploadKindName(p.kind);
        if (same && listed && !bus.isActive()) {
            ++t.saved;
            return QStringLiteral("saved");
        }
        if (!same && r.frames.corrupt > 0) {
            ++t.wrongChecksumLimit;
            return QStringLiteral("WRONG REPORT (a corrupted frame passed the checksum)");
        }
        if (!same && r.frames.stale > 0) {
            ++t.wrongStale;
            return QStringLiteral("WRONG REPORT (an answer to an earlier request was taken)");
        }
        ++t.wrongOther;
        return QStringLiteral("WRONG (%1)")
            .arg(!same     ? QStringLiteral("content")
                 : !listed ? QStringLiteral("list entry")
                           : QStringLiteral("port left open"));
    }
    if (r.outcome.result == UploadOutcome::Stopped) {
        if (fileThere || entryThere || listStore.reportList->count() != r.entriesBefore ||
            bus.isActive()) {
            ++t.dirtyStops;
            return QStringLiteral("DIRTY STOP");
        }
        ++t.stopped;
        const QString stage = r.outcome.text.section(QStringLiteral("..."), 0, 0);
        ++t.stopsByStage[stage];
        return QStringLiteral("stopped: ") + r.outcome.text;
    }
    ++t.otherResults;
    return QStringLiteral("RESULT %1: %2").arg(int(r.outcome.result)).arg(r.outcome.text);
}

// The run's line, printed for a fault (for every run with --verbose); a
// faulty run's trace kept when asked.
void reportRun(const Config &c, int run, const Plan &p, int pageCount, const QString &verdict,
               const SimStats &st)
{
    const QString line =
        QStringLiteral(
            "run %1 %2 Z %3-%4 (%5 pages) [%6]: %7; %8 faults, %9 naks, pages served %10")
            .arg(run, 3)
            .arg(uploadKindName(p.kind), -7)
            .arg(p.from)
            .arg(p.to)
            .arg(pageCount)
            .arg(p.faults, verdict)
            .arg(st.faultsApplied)
            .arg(st.naksSent)
            .arg(st.pagesServed);
    if (isFaultyVerdict(verdict) && !c.keepTraces.isEmpty()) {
        QDir().mkpath(c.keepTraces);
        QFile::copy(RegisterLink::traceFilePath(),
                    c.keepTraces + QStringLiteral("/run%1.log").arg(run));
    }
    if (c.verbose || verdict.startsWith(QLatin1String("WRONG")) ||
        verdict.startsWith(QLatin1String("DIRTY")) || verdict.startsWith(QLatin1String("HANG")) ||
        verdict.startsWith(QLatin1String("RESULT")))
        std::printf("%s\n", qPrintable(line));
}

// The closing figures. Returns the exit status: 1 when there were faults.
int printTotals(const Totals &t, const Config &c)
{
    const int wrong = t.wrongChecksumLimit + t.wrongStale + t.wrongOther;
    std::printf("\nNoisy-line soak: %d uploads (%d Detail, %d Summary), seed %llu, bit errors %g "
                "per byte,\n"
                "retry %d ms x %d, %.1f s\n",
                t.runs, t.detail, t.summary, static_cast<unsigned long long>(c.seed), c.bitErrors,
                c.retryMs, c.retryCount, t.ms / 1000.0);
    std::printf("  saved, identical to the register's memory, listed:  %d\n", t.saved);
    std::printf("  clean error stops (nothing saved, port closed):     %d\n", t.stopped);
    for (auto it = t.stopsByStage.cbegin(); it != t.stopsByStage.cend(); ++it)
        std::printf("      at %-40s %d\n", qPrintable(it.key()), it.value());
    std::printf("  wrong reports:                                      %d\n", wrong);
    std::printf("      a corrupted frame passed the checksum:          %d\n", t.wrongChecksumLimit);
    std::printf("      an earlier request's answer taken:              %d\n", t.wrongStale);
    std::printf("      other:                                          %d\n", t.wrongOther);
    std::printf("  stops that saved something or left the port open:   %d\n", t.dirtyStops);
    std::printf("  other results (open or save failed):                %d\n", t.otherResults);
    std::printf("  hangs:                                              %d\n", t.hangs);
    std::printf(
        "  frames taken %d; of them corrupted yet checksum-good %d, meant for another request %d\n",
        t.framesTaken, t.corruptPassed, t.staleTaken);
    std::printf("  RSS KiB at run %d / %d / %d: %ld / %ld / %ld\n", qMin(10, c.runs - 1),
                c.runs / 2, c.runs, t.rss[0], t.rss[1], t.rss[2]);

    // One line of figures for scripts and the README.
    std::printf("soak figures: runs %d, saved %d, wrong reports %d, frames corrupted yet "
                "checksum-good %d\n",
                t.runs, t.saved, wrong, t.corruptPassed);

    const int accepted = c.acceptChecksumLimit ? t.wrongChecksumLimit : 0;
    const bool faults = wrong > accepted || t.dirtyStops + t.otherResults + t.hangs > 0 ||
                        t.saved + t.stopped + wrong != t.runs;
    if (faults)
        std::printf("soak: FAULTS FOUND\n");
    else if (accepted > 0)
        std::printf("soak: ok but for %d wrong report(s) from the checksum's limit, accepted "
                    "(--accept-checksum-limit)\n",
                    accepted);
    else
        std::printf("soak: ok\n");
    return faults ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Config c;
    int exitCode = 0;
    if (!readConfig(app.arguments(), &c, &exitCode))
        return exitCode;

    QTemporaryDir dir;
    setAppDir(dir.path());
    resetTexts();
    ReportListStore listStore;
    QObject::connect(&listStore, &ReportListStore::listError, &listStore, &Messages::error);
    listStore.openList();
    RegisterLink bus;
    bus.traceEnabled = true;
    bus.handshakeWait = 60;
    ReportLines lines;

    EcrSim sim;
    QElapsedTimer clock;
    clock.start();
    if (c.simLog)
        sim.setLogger([&clock](const QString &line) {
            std::fprintf(stderr, "%8lld sim: %s\n", static_cast<long long>(clock.elapsed()),
                         qPrintable(line));
        });
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "cannot start the simulator: %s\n", qPrintable(error));
        return 1;
    }

    // A run that does not end within its bound is a hang: the soft watchdog
    // aborts the link's wait so the count can be made; the hard one ends the
    // process if even that does not help.
    const int boundMs = 60000;
    HardWatchdog hard(clock, 3 * boundMs);
    const Watchdogs watch{boundMs, hard, clock};

    Totals t;
    for (int run = c.first; run < c.first + c.runs; ++run) {
        const Plan p = makePlan(c, run);
        const ReportKind kind =
            p.kind == UploadKind::Detail ? ReportKind::Detail : ReportKind::Summary;
        sim.setOptions(p.sim);
        sim.resetStats();
        const FiscalMemory memory = sim.memory();
        ReportRange simRange;
        simRange.type = 0;
        simRange.from = uint32_t(p.from);
        simRange.to = uint32_t(p.to);
        const QList<QByteArray> pages = allPages(memory, kind, simRange);
        RunEnd end;
        end.truth = fileOf(kind == ReportKind::Detail ? expectedDetailRows(pages)
                                                      : expectedSummaryRows(pages));

        // The report of this name from an earlier run goes, with its entry.
        end.path = reportDir() + p.name;
        QFile::remove(end.path);
        if (listStore.reportList->findCaption(p.name))
            listStore.reportList->removeCurrent();
        end.entriesBefore = listStore.reportList->count();

        end.outcome = uploadWithin(p, c, sim.devicePath(), bus, listStore, lines, watch, &end.hung);

        ++t.runs;
        ++(p.kind == UploadKind::Detail ? t.detail : t.summary);
        if (run - c.first == qMin(10, c.runs - 1))
            t.rss[0] = rssKiB();
        if (run - c.first == c.runs / 2)
            t.rss[1] = rssKiB();

        // What went over the line, and which replies were not what the register sent.
        const uint16_t mode = p.kind == UploadKind::Detail ? kDetailReadMode : kSummaryReadMode;
        end.frames =
            checkTakenFrames(exchangesOf(readFile(RegisterLink::traceFilePath())),
                             registerReplies(p, memory, pages, mode), pages, mode, c.verbose);
        t.framesTaken += end.frames.taken;
        t.corruptPassed += end.frames.corrupt;
        t.staleTaken += end.frames.stale;

        const QString verdict = judgeRun(end, p, listStore, bus, t);
        reportRun(c, run, p, int(pages.size()), verdict, sim.stats());
        std::fflush(stdout);
        Messages::clear();
    }
    t.rss[2] = rssKiB();
    t.ms = clock.elapsed();
    hard.stop();
    sim.stop();
    return printTotals(t, c);
}
