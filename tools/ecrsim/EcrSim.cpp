/*
 * Sets up and takes down the simulated device, and gives other threads access to its state.
 * start() opens the pseudo-terminal and the descriptors the serving thread waits on, makes the
 * symlink, then starts the thread; stop() undoes this and also cleans up after a start that failed
 * halfway. Options, counters, logger and paths are shared under d->mutex. A changed option reaches
 * the thread through the shared copy, the optionsChanged flag and a write to wakeFd.
 */
#include "tools/ecrsim/EcrSim.h"

#include "tools/ecrsim/EcrSimPrivate.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fm {

EcrSim::EcrSim(const SimOptions &options) : d(new Private)
{
    d->options = options;
}

EcrSim::~EcrSim()
{
    // The thread must be joined before Private goes: destroying a joinable std::thread ends the
    // program.
    stop();
}

bool EcrSim::start(QString *error)
{
    if (isRunning())
        return true;
    if (!d->pty.open(error))
        return false;
    const QByteArray slave = QFile::encodeName(d->pty.slavePath());
    // Failure is tolerated here: run() then polls without this descriptor, and port opens and
    // closes go unnoticed.
    d->notifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->notifyFd >= 0)
        inotify_add_watch(d->notifyFd, slave.constData(), IN_OPEN | IN_CLOSE);
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wakeFd < 0) {
        // The text is made before stop(), whose own system calls may change errno.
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
        // lstat() looks at the link itself, so a dangling link left by an earlier run is found and
        // replaced.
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
    // The thread does not run yet, so its own state can be set without a lock. Forcing reseeds the
    // random numbers and clears the fault rules' use counts; resetSession() comes second because
    // it takes the line rate from the refreshed options.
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
        // Without this the loop could sleep on, as its poll has no timeout when nothing is due.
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
    // A start that failed never set running, so whatever stands at the link path is left alone.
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
    // With -1 a second stop() closes nothing, and update() skips the wake-up.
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
        // Runs with the mutex held, so the callback must not call options(), stats() or other
        // locking methods: std::mutex is not recursive.
        change(d->options);
    }
    // Set after the options are stored; set earlier, the thread could use up the flag and copy the
    // old ones.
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
    // The rate is a state of the line, not a count, so it survives the reset.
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
    // Built from the shared options, so a change shows here even before the thread has picked it
    // up.
    MemoryShape shape;
    shape.zCount = d->options.zCount;
    shape.lines = d->options.reportLines;
    shape.pages = d->options.reportPages;
    shape.blankSummaryHeader = d->options.blankSummaryHeader;
    return FiscalMemory(shape);
}

} // namespace fm
