// The simulator's thread: waiting on the line, the wake-up and the port's
// open and close events; picking up new options; a fresh session per port open.

#include "tools/ecrsim/EcrSimPrivate.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fm {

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

} // namespace fm
