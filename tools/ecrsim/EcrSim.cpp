#include "tools/ecrsim/EcrSim.h"

#include "base/ReadMode.h"
#include "link/Defs.h"
#include "link/FrameCodec.h"
#include "tools/ecrsim/Pty.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

// ---------------------------------------------------------------- options

int SimOptions::lineRate(int rateIndex)
{
    static const int rates[] = {9600, 19200, 38400, 57600, 115200};
    return rateIndex >= 0 && rateIndex < 5 ? rates[rateIndex] : 0;
}

QString simRequestName(SimRequest kind)
{
    switch (kind) {
    case SimRequest::Handshake:
        return QStringLiteral("handshake");
    case SimRequest::Info:
        return QStringLiteral("info");
    case SimRequest::Status:
        return QStringLiteral("status");
    case SimRequest::Report:
        return QStringLiteral("report");
    case SimRequest::Page:
        return QStringLiteral("page");
    case SimRequest::Disconnect:
        return QStringLiteral("disconnect");
    case SimRequest::Other:
        return QStringLiteral("other");
    }
    return QString();
}

bool SimSelector::matches(SimRequest request, uint32_t pageNo) const
{
    if (any)
        return true;
    if (request != kind)
        return false;
    return kind != SimRequest::Page || page == 0 || page == pageNo;
}

QString SimSelector::toString() const
{
    QString s = any ? QStringLiteral("any") : simRequestName(kind);
    if (!any && kind == SimRequest::Page && page > 0)
        s += QLatin1Char(':') + QString::number(page);
    if (times >= 0)
        s += QLatin1Char('*') + QString::number(times);
    return s;
}

bool SimSelector::parse(const QString &text, SimSelector *out, QString *error)
{
    SimSelector sel;
    QString rest = text.trimmed().toLower();
    const int star = rest.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        bool ok = false;
        sel.times = rest.mid(star + 1).toInt(&ok);
        if (!ok || sel.times < 0) {
            if (error)
                *error = QStringLiteral("bad count in \"%1\"").arg(text);
            return false;
        }
        rest = rest.left(star);
    }
    const int colon = rest.indexOf(QLatin1Char(':'));
    QString pagePart;
    if (colon >= 0) {
        pagePart = rest.mid(colon + 1);
        rest = rest.left(colon);
    }
    if (rest == QLatin1String("any")) {
        sel.any = true;
    } else {
        bool found = false;
        for (SimRequest k :
             {SimRequest::Handshake, SimRequest::Info, SimRequest::Status, SimRequest::Report,
              SimRequest::Page, SimRequest::Disconnect, SimRequest::Other}) {
            if (rest == simRequestName(k)) {
                sel.kind = k;
                found = true;
            }
        }
        if (!found) {
            if (error)
                *error =
                    QStringLiteral("unknown request \"%1\" (handshake, info, status, report, page, "
                                   "disconnect, other, any)")
                        .arg(rest);
            return false;
        }
    }
    if (!pagePart.isEmpty()) {
        bool ok = false;
        sel.page = pagePart.toUInt(&ok);
        if (!ok || sel.any || sel.kind != SimRequest::Page || sel.page == 0) {
            if (error)
                *error = QStringLiteral("a page number goes only with page: \"%1\"").arg(text);
            return false;
        }
    }
    *out = sel;
    return true;
}

// ---------------------------------------------------------------- simulator

namespace {

QString hexByte(uint8_t b)
{
    return QStringLiteral("0x") +
           QString::number(b, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

bool isControlNoise(uint8_t b)
{
    return b == kAck || b == kNak || b == kBusy || b == kFrameStart;
}

// Why the simulated register refuses a report request; the program takes any
// value but kReportAccepted as a refusal.
constexpr uint8_t kRefusedBadRequest = 0x02;
constexpr uint8_t kRefusedOutOfRange = 0x03;
constexpr uint8_t kRefusedMemoryOpen = 0x04;

// Bytes 1-2 of a block, low byte first.
uint16_t parameterOf(const uint8_t *block)
{
    return uint16_t(block[1] | (block[2] << 8));
}

bool isRequest(const uint8_t *block, uint8_t command, uint16_t parameter)
{
    return block[0] == command && parameterOf(block) == parameter;
}

uint32_t registerNumberOf(const uint8_t *field)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v * 100 + uint32_t((field[i] >> 4) * 10 + (field[i] & 0x0F));
    return v;
}

struct Reply
{
    enum Type { None, Control, Frame } type = None;
    uint8_t control = 0;
    uint8_t block[kBlockSize] = {};
};

struct OutChunk
{
    QByteArray bytes;
    Clock::time_point next; // when the next byte is due
    Nanos gap{0};           // between bytes; 0: all at once
    bool oneByOne = false;
};

struct Pending
{
    uint8_t block[kBlockSize];
    Clock::time_point ready;
    int lineRate;
};

struct ReportSession
{
    bool active = false;
    ReportKind kind = ReportKind::Detail;
    ReportRange range;
    uint32_t pages = 0;
    uint32_t lastPage = 0;
};

} // namespace

class EcrSim::Private
{
public:
    // Shared with the caller's thread, under the mutex.
    mutable std::mutex mutex;
    SimOptions options;
    SimStats stats;
    std::function<void(const QString &)> logger;
    std::atomic<bool> optionsChanged{true};
    std::atomic<bool> stopRequested{false};
    QString linkPath;
    QString devicePath;
    bool running = false;

    // The simulator's own, touched only by its thread while it runs.
    std::thread thread;
    Pty pty;
    int wakeFd = -1;
    int notifyFd = -1;
    SimOptions opt; // snapshot
    std::mt19937_64 rng{1};
    uint64_t seededWith = 0;
    QList<SimFaultRule> rules;
    QList<int> ruleUses;
    FiscalMemory memory;

    uint8_t frame[kFrameSize] = {};
    int rxPos = 0;
    Clock::time_point rxStart;
    std::deque<Pending> pending;
    std::deque<OutChunk> output;
    Clock::time_point outTail;
    bool writeBlocked = false;

    int currentRate = 9600;
    int handshakeAttempts = 0;
    bool silenced = false;
    ReportSession report;
    int slaveOpens = 0;
    bool closing = false;
    bool pcLetsGoAtOnce();

    void run();
    void refreshOptions(bool force);
    void drainNotify();
    void resetSession();
    void readMaster();
    void collect(const uint8_t *bytes, int count, Clock::time_point now);
    void frameComplete(Clock::time_point now);
    void processDue(Clock::time_point now);
    void handle(const Pending &p, Clock::time_point now);
    bool classify(const uint8_t *block, SimRequest *kind, uint32_t *pageNo);
    void answer(SimRequest kind, uint32_t pageNo, const uint8_t *block, Reply *reply,
                QString *note);
    void send(const Reply &reply, Clock::time_point ready, int lineRate);
    QByteArray lineFaults(const QByteArray &bytes);
    QByteArray noise(int count);
    void flushOutput(Clock::time_point now);
    bool roll(double rate);
    void log(const QString &line);
    template <typename F> void withStats(F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        f(stats);
    }
};

EcrSim::EcrSim(const SimOptions &options) : d(new Private)
{
    d->options = options;
}

EcrSim::~EcrSim()
{
    stop();
}

bool EcrSim::start(QString *error)
{
    if (isRunning())
        return true;
    if (!d->pty.open(error))
        return false;
    const QByteArray slave = QFile::encodeName(d->pty.slavePath());
    d->notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->notifyFd >= 0)
        inotify_add_watch(d->notifyFd, slave.constData(), IN_OPEN | IN_CLOSE);
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wakeFd < 0) {
        if (error)
            *error =
                QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        stop();
        return false;
    }
    QString link;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        link = d->linkPath;
    }
    if (!link.isEmpty()) {
        const QByteArray path = QFile::encodeName(link);
        struct stat st;
        if (lstat(path.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                if (error)
                    *error = QStringLiteral("%1 exists and is not a symbolic link").arg(link);
                stop();
                return false;
            }
            ::unlink(path.constData());
        }
        if (symlink(slave.constData(), path.constData()) != 0) {
            if (error)
                *error = QStringLiteral("cannot make the link %1: %2")
                             .arg(link, QString::fromLocal8Bit(std::strerror(errno)));
            stop();
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->devicePath = d->pty.slavePath();
        d->running = true;
    }
    d->stopRequested = false;
    d->refreshOptions(true);
    d->resetSession();
    d->thread = std::thread([this] { d->run(); });
    return true;
}

void EcrSim::stop()
{
    if (d->thread.joinable()) {
        d->stopRequested = true;
        const uint64_t one = 1;
        if (::write(d->wakeFd, &one, sizeof one) < 0) {
            // The loop also ends at its next wake-up.
        }
        d->thread.join();
    }
    QString link;
    bool wasRunning;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        link = d->linkPath;
        wasRunning = d->running;
        d->running = false;
    }
    if (wasRunning && !link.isEmpty()) {
        const QByteArray path = QFile::encodeName(link);
        struct stat st;
        if (lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(path.constData());
    }
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
    if (d->notifyFd >= 0)
        ::close(d->notifyFd);
    d->wakeFd = d->notifyFd = -1;
    d->pty.close();
    d->pending.clear();
    d->output.clear();
}

bool EcrSim::isRunning() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->running;
}

void EcrSim::setLinkPath(const QString &path)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->linkPath = path;
}

QString EcrSim::linkPath() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->linkPath;
}

QString EcrSim::devicePath() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->devicePath;
}

SimOptions EcrSim::options() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->options;
}

void EcrSim::setOptions(const SimOptions &options)
{
    update([&options](SimOptions &o) { o = options; });
}

void EcrSim::update(const std::function<void(SimOptions &)> &change)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        change(d->options);
    }
    d->optionsChanged = true;
    if (d->wakeFd >= 0) {
        const uint64_t one = 1;
        if (::write(d->wakeFd, &one, sizeof one) < 0) {
            // Options are picked up at the next wake-up anyway.
        }
    }
}

SimStats EcrSim::stats() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->stats;
}

void EcrSim::resetStats()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const int rate = d->stats.currentRate;
    d->stats = SimStats();
    d->stats.currentRate = rate;
}

void EcrSim::setLogger(std::function<void(const QString &)> logger)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->logger = std::move(logger);
}

FiscalMemory EcrSim::memory() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    MemoryShape shape;
    shape.zCount = d->options.zCount;
    shape.lines = d->options.reportLines;
    shape.pages = d->options.reportPages;
    shape.blankSummaryHeader = d->options.blankSummaryHeader;
    return FiscalMemory(shape);
}

// ---------------------------------------------------------------- the loop

void EcrSim::Private::log(const QString &line)
{
    std::function<void(const QString &)> f;
    {
        std::lock_guard<std::mutex> lock(mutex);
        f = logger;
    }
    if (f)
        f(line);
}

bool EcrSim::Private::roll(double rate)
{
    if (rate <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate;
}

void EcrSim::Private::refreshOptions(bool force)
{
    if (!force && !optionsChanged.exchange(false))
        return;
    optionsChanged = false;
    const int oldRateIndex = opt.rateIndex;
    {
        std::lock_guard<std::mutex> lock(mutex);
        opt = options;
    }
    if (force || opt.seed != seededWith) {
        rng.seed(opt.seed);
        seededWith = opt.seed;
    }
    if (force || !(opt.faults == rules)) {
        rules = opt.faults;
        ruleUses = QList<int>(rules.size(), 0);
    }
    MemoryShape shape;
    shape.zCount = opt.zCount;
    shape.lines = opt.reportLines;
    shape.pages = opt.reportPages;
    shape.blankSummaryHeader = opt.blankSummaryHeader;
    memory = FiscalMemory(shape);
    if (force || opt.rateIndex != oldRateIndex) {
        currentRate =
            SimOptions::lineRate(opt.rateIndex) ? SimOptions::lineRate(opt.rateIndex) : 9600;
        withStats([this](SimStats &s) { s.currentRate = currentRate; });
    }
}

void EcrSim::Private::resetSession()
{
    currentRate = SimOptions::lineRate(opt.rateIndex) ? SimOptions::lineRate(opt.rateIndex) : 9600;
    handshakeAttempts = 0;
    silenced = false;
    report = ReportSession();
    rxPos = 0;
    pending.clear();
    output.clear();
    writeBlocked = false;
    outTail = Clock::now();
    pty.discardPendingToSlave();
    withStats([this](SimStats &s) { s.currentRate = currentRate; });
}

void EcrSim::Private::drainNotify()
{
    if (notifyFd < 0)
        return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(notifyFd, buf, sizeof buf);
        if (n <= 0)
            return;
        QList<uint32_t> masks;
        for (char *p = buf; p < buf + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            masks.append(e->mask);
            p += sizeof(inotify_event) + e->len;
        }
        for (int i = 0; i < masks.size(); ++i) {
            if (masks[i] & IN_OPEN) {
                ++slaveOpens;
                rxPos = 0;
                pty.discardPendingToSlave();
                withStats([](SimStats &s) { ++s.portOpens; });
            }
            if (masks[i] & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                if (--slaveOpens > 0) {
                    withStats([](SimStats &s) { ++s.portCloses; });
                    continue;
                }
                slaveOpens = 0;
                // The PC has let go of the line: a new conversation starts
                // afresh, and nothing of the old one may reach the next.
                bool reopened = false;
                for (int j = i + 1; j < masks.size(); ++j)
                    reopened = reopened || (masks[j] & IN_OPEN);
                if (!reopened) {
                    // What the PC sent before it closed is still heard and
                    // counted; the answers are dropped with the session.
                    // The port's rate is no longer the PC's: take them as sent right.
                    // A read waits for bytes still on their way through the kernel.
                    uint8_t rest[4096];
                    ssize_t got;
                    closing = true;
                    while ((got = ::read(pty.masterFd(), rest, sizeof rest)) > 0)
                        collect(rest, int(got), Clock::now());
                    closing = false;
                }
                while (!pending.empty()) {
                    const Pending p = pending.front();
                    pending.pop_front();
                    handle(p, Clock::now());
                }
#ifdef TIOCNXCL
                ioctl(pty.slaveFd(), TIOCNXCL);
#endif
                resetSession();
                // Counted once the session is gone, so whoever waits for the
                // close finds the line clean.
                withStats([](SimStats &s) { ++s.portCloses; });
                log(QStringLiteral("port closed by the PC"));
            }
        }
    }
}

void EcrSim::Private::run()
{
    uint8_t buf[4096];
    while (!stopRequested) {
        refreshOptions(false);
        drainNotify();
        Clock::time_point now = Clock::now();
        processDue(now);
        flushOutput(now);

        Clock::time_point deadline = Clock::time_point::max();
        if (!pending.empty())
            deadline = std::min(deadline, pending.front().ready);
        if (!output.empty() && !writeBlocked) {
            // Paced bytes go out in small batches rather than one wake-up per
            // byte; the last byte of a reply still leaves on time.
            const OutChunk &c = output.front();
            Clock::time_point due = c.next;
            if (!c.oneByOne && c.gap.count() > 0) {
                const Clock::time_point last = c.next + c.gap * (c.bytes.size() - 1);
                due = std::min(std::max(c.next, now + std::chrono::microseconds(500)), last);
            }
            deadline = std::min(deadline, due);
        }

        pollfd fds[3] = {};
        fds[0].fd = pty.masterFd();
        fds[0].events = POLLIN | (writeBlocked ? POLLOUT : 0);
        fds[1].fd = wakeFd;
        fds[1].events = POLLIN;
        fds[2].fd = notifyFd;
        fds[2].events = POLLIN;
        timespec ts;
        timespec *timeout = nullptr;
        if (deadline != Clock::time_point::max()) {
            const auto wait =
                std::max(Nanos(0), std::chrono::duration_cast<Nanos>(deadline - Clock::now()));
            ts.tv_sec = time_t(wait.count() / 1000000000);
            ts.tv_nsec = long(wait.count() % 1000000000);
            timeout = &ts;
        }
        const int r = ppoll(fds, notifyFd >= 0 ? 3 : 2, timeout, nullptr);
        if (r < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (fds[1].revents & POLLIN) {
            uint64_t v;
            if (::read(wakeFd, &v, sizeof v) < 0) {
                // Nothing to clear.
            }
        }
        if (fds[2].revents & POLLIN)
            drainNotify();
        if (fds[0].revents & POLLOUT)
            writeBlocked = false;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
            if (n > 0) {
                withStats([n](SimStats &s) { s.bytesReceived += n; });
                if (opt.faultsOnReceive) {
                    const QByteArray in =
                        lineFaults(QByteArray(reinterpret_cast<const char *>(buf), int(n)));
                    collect(reinterpret_cast<const uint8_t *>(in.constData()), int(in.size()),
                            Clock::now());
                } else {
                    collect(buf, int(n), Clock::now());
                }
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// Collects frames the way a register does: 0x03, 299 bytes with bit 7 set,
// 0x04. Anything else between frames (the PC's trailing 0xFF, noise) is passed over.
void EcrSim::Private::collect(const uint8_t *bytes, int count, Clock::time_point now)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        bool accepted;
        if (rxPos == 0)
            accepted = b == kFrameStart;
        else if (rxPos < kFrameSize - 1)
            accepted = b >= 0x80;
        else
            accepted = b == kFrameEnd;
        if (accepted) {
            if (rxPos == 0)
                rxStart = now;
            frame[rxPos] = b;
            if (rxPos == kFrameSize - 1) {
                rxPos = 0;
                frameComplete(now);
            } else {
                ++rxPos;
            }
        } else {
            rxPos = 0;
            if (b == kFrameStart) {
                rxStart = now;
                frame[0] = b;
                rxPos = 1;
            }
        }
    }
}

// A port closed right after a write may put its old settings back before the
// kernel has handed the last bytes over, so they turn up here under the
// restored rate. The PC letting go at once marks that case: the frame went out
// at the session's rate. A PC that sent at a wrong rate waits for an answer.
bool EcrSim::Private::pcLetsGoAtOnce()
{
    if (closing || slaveOpens != 1 || notifyFd < 0)
        return false;
    pollfd w{notifyFd, POLLIN, 0};
    return ::poll(&w, 1, 50) == 1 && (w.revents & POLLIN);
}

void EcrSim::Private::frameComplete(Clock::time_point now)
{
    Pending p;
    bool checksumError = false;
    decodeFrame(frame, p.block, checksumError);
    if (checksumError) {
        withStats([](SimStats &s) { ++s.badFrames; });
        log(QStringLiteral("frame with a bad checksum ignored"));
        return;
    }
    int lineRate = closing ? currentRate : pty.slaveSpeed();
    if (!opt.anyRate && lineRate != currentRate && pcLetsGoAtOnce())
        lineRate = currentRate;
    if (!opt.anyRate && lineRate != currentRate) {
        withStats([](SimStats &s) { ++s.wrongRateFrames; });
        // Heard at the wrong rate the frame is noise to the register; the
        // handshake is still counted as an attempt.
        if (isRequest(p.block, kRegisterCommand, kHandshakeParameter)) {
            ++handshakeAttempts;
            withStats([&p, lineRate](SimStats &s) {
                ++s.handshakes;
                s.lastHandshake = QByteArray(reinterpret_cast<const char *>(p.block), kBlockSize);
                s.lastHandshakeLineRate = lineRate;
            });
        }
        log(QStringLiteral("frame at %1 bit/s not heard (register at %2)")
                .arg(lineRate)
                .arg(currentRate));
        return;
    }
    withStats([](SimStats &s) { ++s.framesReceived; });
    p.lineRate = currentRate;
    p.ready = now;
    if (opt.pace && currentRate > 0)
        p.ready =
            std::max(now, rxStart + Nanos(int64_t(kFrameSize) * 10 * 1000000000LL / currentRate));
    p.ready += std::chrono::milliseconds(std::max(opt.thinkMs, 0));
    pending.push_back(p);
}

void EcrSim::Private::processDue(Clock::time_point now)
{
    while (!pending.empty() && pending.front().ready <= now) {
        const Pending p = pending.front();
        pending.pop_front();
        handle(p, now);
    }
}

bool EcrSim::Private::classify(const uint8_t *block, SimRequest *kind, uint32_t *pageNo)
{
    const uint8_t cmd = block[0];
    const uint16_t param = parameterOf(block);
    const uint8_t *data = block + 3;
    *pageNo = 0;
    ReportKind reportKind;
    if (cmd == kRegisterCommand && param == kHandshakeParameter)
        *kind = SimRequest::Handshake;
    else if (cmd == kRegisterCommand && param == kInfoParameter)
        *kind = SimRequest::Info;
    else if (cmd == kRegisterCommand && param == kDisconnectParameter)
        *kind = SimRequest::Disconnect;
    else if (cmd == kStatusCommand && param == kStatusParameter)
        *kind = SimRequest::Status;
    else if (cmd == kRegisterCommand && FiscalMemory::kindOfReadMode(param, &reportKind)) {
        const uint16_t wire = uint16_t(data[0] | (data[1] << 8));
        bool restZero = true;
        for (int i = 2; i < kDataSize && restZero; ++i)
            restZero = data[i] == 0;
        if (report.active) {
            // Page numbers travel as their low 16 bits: count on from the
            // last page served, so that page 65536 (sent as 0) is still a page.
            const uint32_t next = report.lastPage + 1;
            if (wire == (next & 0xFFFF) && (wire != 0 || restZero)) {
                *kind = SimRequest::Page;
                *pageNo = next;
            } else if (report.lastPage > 0 && wire == (report.lastPage & 0xFFFF) &&
                       (wire != 0 || restZero)) {
                *kind = SimRequest::Page;
                *pageNo = report.lastPage;
            } else if (wire == 0) {
                *kind = SimRequest::Report;
            } else {
                *kind = SimRequest::Page;
                *pageNo = (next & 0xFFFF0000u) | wire;
            }
        } else {
            *kind = wire == 0 ? SimRequest::Report : SimRequest::Page;
            *pageNo = wire;
        }
    } else {
        *kind = SimRequest::Other;
    }
    return true;
}

void EcrSim::Private::handle(const Pending &p, Clock::time_point now)
{
    SimRequest kind;
    uint32_t pageNo;
    classify(p.block, &kind, &pageNo);
    const uint8_t cmd = p.block[0];
    withStats([&](SimStats &s) {
        ++s.requestsByCommand[cmd];
        ++s.requestsByKind[kind];
        s.lastRequest = QByteArray(reinterpret_cast<const char *>(p.block), kBlockSize);
        if (kind == SimRequest::Handshake) {
            ++s.handshakes;
            s.lastHandshake = s.lastRequest;
            s.lastHandshakeLineRate = p.lineRate;
        } else if (kind == SimRequest::Disconnect) {
            ++s.disconnects;
            s.endCodes.append(p.block[3 + 4]);
        }
    });
    if (kind == SimRequest::Handshake)
        ++handshakeAttempts;

    const QString what =
        kind == SimRequest::Page ? QStringLiteral("page %1").arg(pageNo) : simRequestName(kind);
    if (opt.silent || silenced) {
        log(QStringLiteral("%1: silent").arg(what));
        return;
    }

    // Chosen faults: the first rule that matches. A refusal (0x05, 0x55)
    // leaves the register's state alone; a lost or damaged reply does not.
    int fault = -1;
    for (int i = 0; i < rules.size(); ++i) {
        const SimSelector &w = rules[i].when;
        if (w.matches(kind, pageNo) && (w.times < 0 || ruleUses[i] < w.times)) {
            ++ruleUses[i];
            fault = i;
            break;
        }
    }
    Reply reply;
    if (fault >= 0 &&
        (rules[fault].fault == SimFault::Nak || rules[fault].fault == SimFault::Busy)) {
        reply.type = Reply::Control;
        reply.control = rules[fault].fault == SimFault::Nak ? kNak : kBusy;
        withStats([](SimStats &s) { ++s.faultsApplied; });
    } else if (roll(opt.nakRate)) {
        reply.type = Reply::Control;
        reply.control = kNak;
        withStats([](SimStats &s) { ++s.faultsApplied; });
    } else {
        QString note;
        const int rateBefore = currentRate;
        answer(kind, pageNo, p.block, &reply, &note);
        if (fault >= 0) {
            withStats([](SimStats &s) { ++s.faultsApplied; });
            switch (rules[fault].fault) {
            case SimFault::Drop:
                reply.type = Reply::None;
                note += QStringLiteral(" (dropped)");
                break;
            case SimFault::BadChecksum:
                if (reply.type == Reply::Frame) {
                    reply.block[259] ^= 0x01;
                    note += QStringLiteral(" (bad checksum)");
                }
                break;
            case SimFault::WrongHeader:
                if (reply.type == Reply::Frame) {
                    reply.block[0] ^= 0x01;
                    setBlockChecksum(reply.block);
                    note += QStringLiteral(" (wrong header)");
                }
                break;
            default:
                break;
            }
        }
        log(QStringLiteral("%1: %2").arg(what, note));
        // The 0x02 of a handshake still goes out at the old rate.
        send(reply, std::max(p.ready, now), rateBefore);
        return;
    }
    if (reply.control == kNak)
        withStats([](SimStats &s) { ++s.naksSent; });
    log(QStringLiteral("%1: %2").arg(what, hexByte(reply.control)));
    send(reply, std::max(p.ready, now), currentRate);
}

void EcrSim::Private::answer(SimRequest kind, uint32_t pageNo, const uint8_t *block, Reply *reply,
                             QString *note)
{
    const uint8_t *data = block + 3;
    auto frameReply = [&](const QByteArray &replyData) {
        reply->type = Reply::Frame;
        std::memcpy(reply->block, block, 3);
        std::memcpy(reply->block + 3, replyData.constData(), kDataSize);
        setBlockChecksum(reply->block);
    };
    auto control = [&](uint8_t b) {
        reply->type = Reply::Control;
        reply->control = b;
        *note = hexByte(b);
    };

    switch (kind) {
    case SimRequest::Handshake: {
        const uint32_t number = registerNumberOf(data);
        const uint8_t mode = data[11];
        const int newRate = SimOptions::lineRate(data[10] & 0x7F);
        if (opt.registerNumber != 0 && number != 0 && number != opt.registerNumber) {
            *note = QStringLiteral("for register %1, not this one").arg(number);
            return;
        }
        if (handshakeAttempts < opt.firstAnswerAttempt) {
            *note = QStringLiteral("attempt %1 not answered").arg(handshakeAttempts);
            return;
        }
        if (opt.busyHandshake) {
            control(kBusy);
            return;
        }
        const bool broadcast = mode != 1;
        if (!broadcast) {
            control(kAck);
            withStats([](SimStats &s) { ++s.handshakesAnswered; });
        } else {
            *note = QStringLiteral("broadcast, no answer");
        }
        if (newRate) {
            currentRate = newRate;
            withStats([this](SimStats &s) { s.currentRate = currentRate; });
        }
        *note += QStringLiteral(", date %1-%2-%3 %4:%5:%6, rate now %7")
                     .arg(data[4], 2, 16, QLatin1Char('0'))
                     .arg(data[5], 2, 16, QLatin1Char('0'))
                     .arg(data[6], 2, 16, QLatin1Char('0'))
                     .arg(data[7], 2, 16, QLatin1Char('0'))
                     .arg(data[8], 2, 16, QLatin1Char('0'))
                     .arg(data[9], 2, 16, QLatin1Char('0'))
                     .arg(currentRate);
        return;
    }
    case SimRequest::Info:
        frameReply(FiscalMemory::infoData(opt.modelName, opt.infoValue));
        *note = QStringLiteral("model %1").arg(QString::fromLatin1(opt.modelName));
        return;
    case SimRequest::Status:
        frameReply(memory.statusData(opt.memoryClosed));
        *note = opt.memoryClosed ? QStringLiteral("memory closed") : QStringLiteral("memory open");
        return;
    case SimRequest::Report: {
        const uint16_t readMode = parameterOf(block);
        ReportKind reportKind = ReportKind::Detail;
        FiscalMemory::kindOfReadMode(readMode, &reportKind);
        ReportRange range;
        uint8_t code = kReportAccepted;
        if (opt.refuseReports)
            code = opt.refuseCode;
        else if (!FiscalMemory::parseRequest(data, &range))
            code = kRefusedBadRequest;
        else if (!memory.accepts(range))
            code = kRefusedOutOfRange;
        else if (isReadOnlyMode(readMode) && !opt.memoryClosed)
            code = kRefusedMemoryOpen;
        QByteArray out(kDataSize, '\0');
        out[0] = char(code);
        report = ReportSession();
        if (code == kReportAccepted) {
            report.active = true;
            report.kind = reportKind;
            report.range = range;
            report.pages = memory.pageCount(reportKind, range);
            for (int i = 0; i < 4; ++i)
                out[1 + i] = char((report.pages >> (8 * i)) & 0xFF);
            *note = QStringLiteral("%1 %2 %3-%4%5 accepted, %6 pages")
                        .arg(reportKind == ReportKind::Detail ? QStringLiteral("Detail")
                                                              : QStringLiteral("Summary"))
                        .arg(range.type == kRangeByZ ? QStringLiteral("Z") : QStringLiteral("date"))
                        .arg(range.from)
                        .arg(range.toEnd ? QStringLiteral("end") : QString::number(range.to))
                        .arg(isReadOnlyMode(readMode) ? QStringLiteral(" (read-only)") : QString())
                        .arg(report.pages);
        } else {
            *note = QStringLiteral("refused with %1").arg(hexByte(code));
        }
        withStats([&](SimStats &s) {
            s.lastReadMode = readMode;
            if (code == kReportAccepted)
                ++s.reportsAccepted;
            else
                ++s.reportsRefused;
        });
        frameReply(out);
        return;
    }
    case SimRequest::Page: {
        if (!report.active || pageNo < 1 || pageNo > report.pages) {
            control(kNak);
            withStats([](SimStats &s) { ++s.naksSent; });
            *note = QStringLiteral("no such page: 0x05");
            return;
        }
        frameReply(memory.page(report.kind, report.range, pageNo));
        report.lastPage = pageNo;
        const uint16_t wire = uint16_t(data[0] | (data[1] << 8));
        withStats([&](SimStats &s) {
            ++s.pagesServed;
            s.lastPage = pageNo;
            s.lastPageWire = wire;
        });
        *note = pageNo == report.pages ? QStringLiteral("last page") : QStringLiteral("served");
        if (opt.silentAfterPage > 0 && int64_t(pageNo) >= opt.silentAfterPage) {
            silenced = true;
            *note += QStringLiteral(", silent from now on");
        }
        return;
    }
    case SimRequest::Disconnect:
        report = ReportSession();
        handshakeAttempts = 0;
        if (opt.silentDisconnect) {
            *note = QStringLiteral("end code %1, not answered").arg(data[4]);
            return;
        }
        control(kAck);
        *note = QStringLiteral("end code %1: 0x02").arg(data[4]);
        return;
    case SimRequest::Other:
        frameReply(QByteArray(reinterpret_cast<const char *>(data), kDataSize));
        *note =
            QStringLiteral("command %1 parameter %2 echoed").arg(block[0]).arg(parameterOf(block));
        return;
    }
}

QByteArray EcrSim::Private::noise(int count)
{
    QByteArray out;
    out.reserve(count);
    while (out.size() < count) {
        const uint8_t b = uint8_t(rng() & 0xFF);
        if (!isControlNoise(b))
            out += char(b);
    }
    return out;
}

QByteArray EcrSim::Private::lineFaults(const QByteArray &bytes)
{
    if (opt.bitErrorRate <= 0 && opt.dropRate <= 0 && opt.duplicateRate <= 0)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 8);
    int faults = 0;
    for (char c : bytes) {
        if (roll(opt.dropRate)) {
            ++faults;
            continue;
        }
        if (roll(opt.bitErrorRate)) {
            c = char(uint8_t(c) ^ uint8_t(1u << (rng() % 8)));
            ++faults;
        }
        out += c;
        if (roll(opt.duplicateRate)) {
            out += c;
            ++faults;
        }
    }
    if (faults)
        withStats([faults](SimStats &s) { s.faultsApplied += faults; });
    return out;
}

void EcrSim::Private::send(const Reply &reply, Clock::time_point ready, int lineRate)
{
    if (reply.type == Reply::None)
        return;
    QByteArray bytes;
    if (opt.noiseBefore > 0)
        bytes += noise(opt.noiseBefore);
    if (reply.type == Reply::Control) {
        bytes += char(reply.control);
    } else {
        uint8_t out[kFrameSize];
        encodeFrame(reply.block, out);
        bytes += QByteArray(reinterpret_cast<const char *>(out), kFrameSize);
    }
    if (roll(opt.noiseRate)) {
        bytes += noise(1 + int(rng() % 24));
        withStats([](SimStats &s) { ++s.faultsApplied; });
    }
    bytes = lineFaults(bytes);

    OutChunk chunk;
    chunk.bytes = bytes;
    const Clock::time_point now = Clock::now();
    Clock::time_point start = std::max({ready, now, output.empty() ? now : outTail});
    if (roll(opt.lateRate)) {
        start += std::chrono::milliseconds(std::max(opt.lateMs, 0));
        withStats([](SimStats &s) { ++s.faultsApplied; });
    }
    chunk.next = start;
    if (opt.byteByByte) {
        chunk.oneByOne = true;
        chunk.gap = std::chrono::microseconds(std::max(opt.byteGapUs, 1));
    }
    if (opt.pace && lineRate > 0)
        chunk.gap = std::max(chunk.gap, Nanos(10 * 1000000000LL / lineRate));
    outTail = start + chunk.gap * bytes.size();
    output.push_back(chunk);
}

void EcrSim::Private::flushOutput(Clock::time_point now)
{
    while (!output.empty() && !writeBlocked) {
        OutChunk &c = output.front();
        if (c.next > now)
            return;
        int count = int(c.bytes.size());
        if (c.oneByOne)
            count = 1;
        else if (c.gap.count() > 0)
            count = int(std::min<int64_t>(c.bytes.size(), (now - c.next) / c.gap + 1));
        const ssize_t n = ::write(pty.masterFd(), c.bytes.constData(), size_t(count));
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                writeBlocked = true;
            else
                output.clear(); // the line is gone; nobody hears this reply
            return;
        }
        withStats([n](SimStats &s) { s.bytesSent += n; });
        c.bytes.remove(0, int(n));
        if (c.oneByOne)
            c.next = now + c.gap;
        else
            c.next += c.gap * n;
        if (c.bytes.isEmpty())
            output.pop_front();
        else if (n < count)
            writeBlocked = true;
    }
}

} // namespace fm
