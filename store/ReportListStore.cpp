#include "store/ReportListStore.h"

#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Paths.h"
#include "base/SaveFile.h"
#include "store/ListFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fm {

namespace {
// No list comes near this (100,000 entries are 14 MB); a file past it is not
// a list, and reading it whole could take all memory.
constexpr qint64 kMaxListBytes = 64 * 1024 * 1024;
// QLockFile writes a process id, a program name and a host name.
constexpr qint64 kMaxLockBytes = 4096;

// The whole file, or nothing when there is none. Not through a link: the
// folder may be shared, and a link another user planted could name any file.
// Throws FileError.
ReadFile readListBytes(const QString &path)
{
    return readRegularFile(path, kMaxListBytes, Links::Refuse);
}

// Makes a folder of the program unless it is there (another program may make
// it at the same moment). Throws FileError naming the folder and the system's
// reason.
void makeDirectory(const QString &path, const QString &what)
{
    namespace fs = std::filesystem;
    const QString planted = foreignLinkReason(path);
    if (!planted.isEmpty())
        throw FileError(QStringLiteral("Cannot create %1 directory %2: %3")
                            .arg(what, QDir::toNativeSeparators(path), planted));
    const fs::path native(QFile::encodeName(QDir::cleanPath(path)).toStdString());
    std::error_code statError; // a missing folder is no error here; a link loop is
    if (fs::is_directory(native, statError))
        return;
    std::error_code makeError;
    std::error_code ignored;
    // Its parent too: the per-user data folder is made by the first write.
    if (fs::create_directories(native, makeError) || fs::is_directory(native, ignored))
        return;
    QString reason;
    if (statError)
        reason = QString::fromLocal8Bit(statError.message());
    else if (fs::exists(fs::symlink_status(native, ignored)))
        reason = QStringLiteral("a file of that name is in the way");
    else
        reason = QString::fromLocal8Bit(makeError.message());
    throw FileError(QStringLiteral("Cannot create %1 directory %2: %3")
                        .arg(what, QDir::toNativeSeparators(path), reason));
}

int s_lockWaitMs = ReportListStore::kLockWaitMs;
std::atomic<bool> s_lockWaitsCancelled{false};

// A lock file that names no owner is one whose maker died between creating
// it and writing its name (QLockFile writes right after the create), or one
// whose maker is still between the two: on a busy machine a process can wait
// that long for the processor. Past this age nobody is about to write into it
// any more.
constexpr qint64 kOwnerlessLockAgeMs = 5000;

// Removes a lock file that names no owner and is older than
// kOwnerlessLockAgeMs, unless a live program holds it; true when it went.
bool removeOwnerlessLock(const QString &lockPath)
{
#ifdef Q_OS_UNIX
    // QLockFile's holder keeps an flock() on its file, and removes a stale
    // file only under one: holding it here, the file is ours to judge and
    // nobody else can replace it under us. The name must still be this file.
    const QByteArray name = QFile::encodeName(lockPath);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_size == 0 && ::stat(name.constData(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
        // To the millisecond: whole seconds made a file a moment old look a
        // second older, and a live maker's lock was taken.
        const qint64 madeMs =
            qint64(held.st_mtim.tv_sec) * 1000 + qint64(held.st_mtim.tv_nsec) / 1000000;
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - madeMs;
        if (age >= kOwnerlessLockAgeMs)
            removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    return removed;
#else
    // A live holder keeps the file open without delete sharing: the removal
    // then fails.
    const QFileInfo info(lockPath);
    if (info.size() != 0)
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    return age >= kOwnerlessLockAgeMs && QFile::remove(lockPath);
#endif
}

// A short pause in a wait for the lock. On the thread of the event loop, the
// loop runs meanwhile (user input held back), so a window keeps painting and
// timers keep running; elsewhere the thread sleeps.
void pauseForLock(int ms)
{
    QElapsedTimer paused;
    paused.start();
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A loop that would not run (the application is quitting) must not turn
    // the wait into a busy one.
    const qint64 left = ms - paused.elapsed();
    if (left > 0)
        QThread::msleep(quint64(left));
}
} // namespace

int ReportListStore::lockWaitMs()
{
    return s_lockWaitMs;
}

void ReportListStore::setLockWaitMs(int ms)
{
    s_lockWaitMs = ms;
}

void ReportListStore::cancelLockWaits(bool cancel)
{
    s_lockWaitsCancelled = cancel;
}

ReportListStore::ReportListStore(QObject *parent)
    : QObject(parent), reportList(new ReportList(this)),
      selection(new QItemSelectionModel(reportList, this))
{
    setObjectName(QStringLiteral("dm"));
    selection->setObjectName(QStringLiteral("fmDs"));

    connect(reportList, &ReportList::changed, this, &ReportListStore::saveAfterChange);

    // Another program's write: a rename over the file (the watch on the file
    // goes with the old one) or a new file in the folder. Bursts come as one.
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(50);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] {
        if (m_waitingForLock) {
            // Read once this program's own change is through.
            m_reloadTimer->start();
            return;
        }
        reloadIfChanged();
        watchListFile();
    });

    // The grid's cursor and the table's current entry are one and the same.
    connect(reportList, &ReportList::currentMoved, this, [this](int row) {
        if (m_syncing)
            return;
        m_syncing = true;
        const int column = selection->currentIndex().isValid() ? selection->currentIndex().column()
                                                               : ReportList::columnOf(sType);
        selection->setCurrentIndex(row < 0 ? QModelIndex() : reportList->index(row, column),
                                   QItemSelectionModel::NoUpdate);
        m_syncing = false;
    });
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) {
                if (m_syncing || !now.isValid())
                    return;
                m_syncing = true;
                reportList->setCurrent(now.row());
                m_syncing = false;
            });
}

ReportListStore::~ReportListStore()
{
    saveList();
}

QString ReportListStore::listFilePath()
{
    return dataDir() + QStringLiteral("fmList.txt");
}

bool ReportListStore::openList()
{
    const QString folderProblem = programFolderProblem(appDir());
    if (!folderProblem.isEmpty()) {
        emit listError(folderProblem);
        return false;
    }
    ReadFile file;
    try {
        makeDirectory(dataDir(), QStringLiteral("data"));
        makeDirectory(reportDir(), QStringLiteral("Report"));
        reportList->close();
        m_base = ListLines();
        file = readListBytes(listFilePath()); // unreadable: the list stays closed
    } catch (const FileError &e) {
        emit listError(e.message());
        return false;
    }
    const bool exists = file.exists;
    const QByteArray &content = file.content;
    QString badNote;
    ListLines loaded = readListFile(content, file.permissions, &badNote);
    reportList->open();
    reportList->setEntries(loaded.rows);
    // The highlight starts on the current entry, as it goes on to follow it.
    selectOnlyCurrent();
    m_base = std::move(loaded);
    m_diskExists = exists;
    m_diskContent = content;
    watchListFile();
    if (badNote.isEmpty())
        return true;
    emit listError(badNote);
    return false;
}

ListLines ReportListStore::readListFile(const QByteArray &content, uint permissions,
                                        QString *badNote)
{
    ReportList table;
    try {
        loadListContent(table, content, QDir::toNativeSeparators(listFilePath()));
    } catch (const FileError &e) {
        // What could be read is used; the whole file is kept before any write
        // replaces it.
        const QString kept = keepBadCopy(content, permissions);
        *badNote = kept.isEmpty() ? e.message()
                                  : e.message() + QStringLiteral(" The file was kept as %1.")
                                                      .arg(QDir::toNativeSeparators(kept));
    }
    ListLines out;
    out.rows = table.entries();
    out.keys = listEntryLines(out.rows);
    return out;
}

QString ReportListStore::keepBadCopy(const QByteArray &content, uint permissions)
{
    // fmList.txt.bad, .bad2, .bad3 ...: an earlier copy is never overwritten,
    // and the same bad file is kept once. The copy is no more readable than
    // the list, and a name taken by anything else (a link) is passed over.
    const QString base = listFilePath() + QStringLiteral(".bad");
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base : base + QString::number(n);
        try {
            const ReadFile earlier = readRegularFile(name, kMaxListBytes, Links::Refuse);
            if (earlier.exists) {
                if (earlier.content == content)
                    return name;
                continue;
            }
        } catch (const FileError &) {
            continue;
        }
        try {
            if (writeNewFileAtomically(name, content, permissions))
                return name;
        } catch (const FileError &) {
            return QString();
        }
    }
    return QString();
}

void ReportListStore::watchListFile()
{
    if (!reportList->isOpen())
        return;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, m_reloadTimer,
                qOverload<>(&QTimer::start));
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reloadTimer,
                qOverload<>(&QTimer::start));
    }
    const QString dir = QDir::cleanPath(dataDir());
    if (!m_watcher->directories().contains(dir))
        m_watcher->addPath(dir);
    const QString path = listFilePath();
    if (!m_watcher->files().contains(path) && QFileInfo::exists(path))
        m_watcher->addPath(path);
}

bool ReportListStore::reloadIfChanged()
{
    if (!reportList->isOpen())
        return false;
    const QList<ReportEntry> old = reportList->entries();
    // Unreadable for a moment: the next change or write tries again.
    if (!syncWithFile(false).isEmpty())
        return false;
    return !(reportList->entries() == old);
}

QString ReportListStore::syncWithFile(bool write)
{
    if (!reportList->isOpen())
        return QString();
    const QString path = listFilePath();
    QLockFile lock(path + QStringLiteral(".lock"));
    if (write && !m_lockHeld) {
        const QString refused = takeListLock(lock);
        if (!refused.isEmpty())
            return QStringLiteral("Cannot write %1: %2")
                .arg(QDir::toNativeSeparators(path), refused);
    }

    // Taken after the wait: the table is what it is now.
    ListLines mine;
    mine.rows = reportList->entries();
    mine.keys = listEntryLines(mine.rows);
    const bool changedHere = mine.keys != m_base.keys;

    QByteArray disk;
    bool exists = false;
    uint permissions = 0666;
    try {
        ReadFile file = readListBytes(path);
        exists = file.exists;
        disk = std::move(file.content);
        permissions = file.permissions;
    } catch (const FileError &e) {
        return e.message();
    }
    ListLines theirs;
    QString badNote;
    if (exists == m_diskExists && disk == m_diskContent)
        theirs = m_base;
    else
        theirs = readListFile(disk, permissions, &badNote);
    if (!badNote.isEmpty())
        emit listError(badNote);

    const ListLines result = mergeListChanges(m_base, mine, theirs);

    QString error;
    // A program that changed nothing leaves the file as it is (a bad line
    // then costs nothing); only a missing or empty one gets its header.
    const bool needWrite = write && (changedHere || disk.trimmed().isEmpty());
    if (needWrite) {
        const QByteArray content = listFileContent(result.keys);
        try {
            if (!exists || content != disk)
                writeFileAtomically(path, content);
            disk = content;
            exists = true;
            theirs = result;
        } catch (const FileError &e) {
            error = e.message();
        }
    }
    // On a failed write the changes made here stay pending in the table.
    m_base = theirs;
    m_diskExists = exists;
    m_diskContent = disk;
    reportList->syncEntries(mine.keys, result.rows, result.keys);
    return error;
}

QString ReportListStore::takeListLock(QLockFile &lock)
{
    QDeadlineTimer deadline(m_noLockWait ? 0 : s_lockWaitMs);
    bool announced = false;
    m_waitingForLock = true;
    QString refused;
    // Short tries: QLockFile's own wait doubles its sleep up to seconds,
    // and a busy list then starves the one waiting longest.
    for (;;) {
        // QLockFile reads another program's lock file whole, through links: a
        // link to /dev/zero or a FIFO would hold it for ever.
        const QString odd = oddFileReason(lock.fileName(), kMaxLockBytes);
        if (!odd.isEmpty()) {
            refused = QStringLiteral("its lock %1 is not a lock file: %2. Remove it.")
                          .arg(QDir::toNativeSeparators(lock.fileName()), odd);
            break;
        }
        // A cancel during the pause counts even when the lock went meanwhile.
        if (m_cancelled && m_cancelled()) {
            refused = QStringLiteral("another program holds %1 (the wait was cancelled).")
                          .arg(QDir::toNativeSeparators(lock.fileName()));
            break;
        }
        if (lock.tryLock(0))
            break;
        // A lock that cannot be made (a full disc, a locked folder): the
        // write itself then says why.
        if (lock.error() != QLockFile::LockFailedError)
            break;
        // QLockFile takes over a lock whose process has ended; one that names
        // nobody (its maker killed before writing) it would wait out for 30 s.
        qint64 pid = 0;
        QString host;
        QString app;
        if (!lock.getLockInfo(&pid, &host, &app) && removeOwnerlessLock(lock.fileName()))
            continue;
        if (deadline.hasExpired() || s_lockWaitsCancelled) {
            refused = QStringLiteral("another program holds %1%2.")
                          .arg(QDir::toNativeSeparators(lock.fileName()),
                               s_lockWaitsCancelled ? QStringLiteral(" (the wait was cancelled)")
                                                    : QString());
            break;
        }
        if (!announced) {
            announced = true;
            emit waitingForList(true);
        }
        pauseForLock(2 + QRandomGenerator::global()->bounded(10));
    }
    m_waitingForLock = false;
    if (announced)
        emit waitingForList(false);
    return refused;
}

bool ReportListStore::saveList()
{
    if (m_reloadTimer)
        m_reloadTimer->stop();
    const QString error = syncWithFile(true);
    if (error.isEmpty())
        return true;
    // The failure said already when the change was made is not said again.
    if (error != m_shownWriteError)
        emit listError(error);
    return false;
}

void ReportListStore::saveAfterChange()
{
    // A change made while this program waits for the lock (from a timer) is
    // written by the write that waits.
    if (!reportList->isOpen() || m_holdWrite || m_waitingForLock)
        return;
    const QString error = syncWithFile(true);
    m_shownWriteError = error;
    if (!error.isEmpty())
        emit listError(error);
}

bool ReportListStore::isSelected(int row) const
{
    return row >= 0 && row < reportList->count() &&
           selection->rowIntersectsSelection(row, QModelIndex());
}

void ReportListStore::selectOnlyCurrent()
{
    const int row = reportList->current();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    selection->select(reportList->index(row, 0),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ReportListStore::selected() const
{
    return isSelected(reportList->current());
}

QString ReportListStore::captionOf(const QString &path)
{
    const qsizetype cut =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

int ReportListStore::listedRow(const QString &caption) const
{
    const QString key = caption.toCaseFolded();
    const QList<ReportEntry> &rows = reportList->entries();
    for (int r = 0; r < rows.size(); ++r)
        if (captionKey(rows.at(r).Caption) == key)
            return r;
    return -1;
}

QString ReportListStore::pathOf(const QByteArray &fileNameBytes)
{
    const QString stored = CodePage::decode(fileNameBytes);
    if (stored.isEmpty() || QFileInfo(stored).isFile())
        return stored;
    // The program folder was copied or moved (another place, another PC): the
    // report sits in this Report folder under the same name.
    const QString here = reportDir() + captionOf(stored);
    return QFileInfo(here).isFile() ? here : stored;
}

bool ReportListStore::isInReportFolder(const QString &path)
{
    const auto resolved = [](const QString &p) {
        const QFileInfo info(p);
        const QString real = info.canonicalFilePath();
        return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
    };
    const QString folder = resolved(reportDir());
    return resolved(path).startsWith(folder + QLatin1Char('/'));
}

bool ReportListStore::addReportEntry(const QString &path, const QString &type,
                                     const QDateTime &when)
{
    const QString file = QDir::toNativeSeparators(path);
    if (!reportList->isOpen()) {
        emit listError(QStringLiteral("%1 was saved but is not in the report list: the "
                                      "list could not be opened.")
                           .arg(file));
        return false;
    }
    const QString caption = captionOf(path);
    // One write for the whole replacement, when the new entry is in.
    m_holdWrite = true;
    if (reportList->findCaption(caption))
        reportList->removeCurrent();
    reportList->append();
    reportList->setDateTime(when);
    reportList->setText(FileName, file);
    reportList->setText(Caption, caption);
    reportList->setText(sType, type);
    reportList->post();
    m_holdWrite = false;
    const QString error = syncWithFile(true);
    m_shownWriteError = error;
    if (error.isEmpty())
        reportList->findCaption(caption); // the merge may have moved rows
    selectOnlyCurrent();
    if (error.isEmpty())
        return true;
    emit listError(
        QStringLiteral("%1 was saved but is not in the report list: %2").arg(file, error));
    return false;
}

ReportListStore::SavedReport ReportListStore::saveReport(const QString &path,
                                                         const QByteArray &content,
                                                         const QString &type, bool replace,
                                                         const std::function<bool()> &cancelled,
                                                         const QDateTime &when)
{
    SavedReport out;
    const QString file = QDir::toNativeSeparators(path);
    QLockFile lock(listFilePath() + QStringLiteral(".lock"));
    // Held: true when the lock is ours, or when it cannot be made at all
    // (then the list's write says why).
    bool held = true;
    if (reportList->isOpen()) {
        m_cancelled = cancelled;
        held = takeListLock(lock).isEmpty();
        m_cancelled = nullptr;
        if (!held && cancelled && cancelled()) {
            out.result = SavedReport::Cancelled;
            return out;
        }
        // What other programs listed meanwhile counts.
        if (held)
            syncWithFile(false);
    }

    const int row = listedRow(captionOf(path));
    if (!replace && row >= 0) {
        const ReportEntry &entry = reportList->entry(row);
        out.result = SavedReport::Taken;
        out.text = QStringLiteral("%1 is listed already (%2 %3)")
                       .arg(file, CodePage::decode(entry.sType), CodePage::decode(entry.Caption));
        return out;
    }
    try {
        if (replace) {
            writeFileAtomically(path, content);
        } else if (!writeNewFile(path, content)) {
            out.result = SavedReport::Taken;
            out.text = QStringLiteral("%1 is there already").arg(file);
            return out;
        }
    } catch (const FileError &e) {
        out.result = SavedReport::Failed;
        out.text = e.message();
        return out;
    }
    out.result = SavedReport::Saved;

    // Waited out already: the entry is made without a second wait, and stays
    // pending as after any failed write.
    m_noLockWait = !held;
    m_lockHeld = held && lock.isLocked();
    out.listed = addReportEntry(path, type, when);
    m_lockHeld = false;
    m_noLockWait = false;
    return out;
}

void ReportListStore::dropPendingChanges()
{
    if (!reportList->isOpen())
        return;
    reportList->syncEntries(listEntryLines(reportList->entries()), m_base.rows, m_base.keys);
}

} // namespace fm
