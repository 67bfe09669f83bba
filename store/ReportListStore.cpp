#include "store/ReportListStore.h"

#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/SaveFile.h"
#include "store/ListFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QItemSelectionModel>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace fm {

namespace {
// The whole file, or nothing when there is none. Throws FileError.
bool readListBytes(const QString &path, QByteArray *content)
{
    QFile f(path);
    if (!f.exists()) {
        content->clear();
        return false;
    }
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open %1: %2")
                            .arg(QDir::toNativeSeparators(path), f.errorString()));
    *content = f.readAll();
    return true;
}

// Makes a folder of the program unless it is there (another program may make
// it at the same moment). Throws FileError naming the folder and the system's
// reason.
void makeDirectory(const QString &path, const QString &what)
{
    namespace fs = std::filesystem;
    const fs::path native(QFile::encodeName(QDir::cleanPath(path)).toStdString());
    std::error_code statError; // a missing folder is no error here; a link loop is
    if (fs::is_directory(native, statError))
        return;
    std::error_code makeError;
    std::error_code ignored;
    if (fs::create_directory(native, makeError) || fs::is_directory(native, ignored))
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
} // namespace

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
        try {
            reloadIfChanged();
        } catch (const FileError &) {
            // Unreadable for a moment: the next change or write tries again.
        }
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
    try {
        saveList();
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

QString ReportListStore::listFilePath()
{
    return dataDir() + QStringLiteral("fmList.txt");
}

void ReportListStore::openList()
{
    makeDirectory(dataDir(), QStringLiteral("data"));
    makeDirectory(reportDir(), QStringLiteral("Report"));

    reportList->close();
    m_base = ListLines();
    const QString path = listFilePath();
    QByteArray content;
    const bool exists = readListBytes(path, &content); // unreadable: the list stays closed
    QString badNote;
    ListLines loaded = readListFile(content, &badNote);
    reportList->open();
    reportList->setEntries(loaded.rows);
    // The highlight starts on the current entry, as it goes on to follow it.
    selectOnlyCurrent();
    m_base = std::move(loaded);
    m_diskExists = exists;
    m_diskContent = content;
    watchListFile();
    if (!badNote.isEmpty())
        throw FileError(badNote);
}

ListLines ReportListStore::readListFile(const QByteArray &content, QString *badNote)
{
    ReportList table;
    try {
        loadListContent(table, content, QDir::toNativeSeparators(listFilePath()));
    } catch (const FileError &e) {
        // What could be read is used; the whole file is kept before any write
        // replaces it.
        const QString kept = keepBadCopy(content);
        *badNote = kept.isEmpty() ? e.message()
                                  : e.message() + QStringLiteral(" The file was kept as %1.")
                                                      .arg(QDir::toNativeSeparators(kept));
    }
    ListLines out;
    out.rows = table.entries();
    out.keys = listEntryLines(out.rows);
    return out;
}

QString ReportListStore::keepBadCopy(const QByteArray &content)
{
    // fmList.txt.bad, .bad2, .bad3 ...: an earlier copy is never overwritten,
    // and the same bad file is kept once.
    const QString base = listFilePath() + QStringLiteral(".bad");
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base : base + QString::number(n);
        QFile f(name);
        if (f.exists()) {
            if (f.size() == content.size() && f.open(QIODevice::ReadOnly) && f.readAll() == content)
                return name;
            continue;
        }
        try {
            writeFileAtomically(name, content);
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
    const QString error = syncWithFile(false);
    if (!error.isEmpty())
        throw FileError(error);
    return !(reportList->entries() == old);
}

QString ReportListStore::syncWithFile(bool write)
{
    if (!reportList->isOpen())
        return QString();
    const QString path = listFilePath();
    ListLines mine;
    mine.rows = reportList->entries();
    mine.keys = listEntryLines(mine.rows);
    const bool changedHere = mine.keys != m_base.keys;

    QLockFile lock(path + QStringLiteral(".lock"));
    if (write) {
        // Short tries: QLockFile's own wait doubles its sleep up to seconds,
        // and a busy list then starves the one waiting longest.
        QDeadlineTimer deadline(kLockWaitMs);
        while (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError &&
               !deadline.hasExpired())
            QThread::msleep(2 + QRandomGenerator::global()->bounded(10));
        // A lock that cannot be made (a full disc, a locked folder): the write
        // itself then says why.
        if (lock.error() == QLockFile::LockFailedError)
            return QStringLiteral("Cannot write %1: another program holds %2.")
                .arg(QDir::toNativeSeparators(path),
                     QDir::toNativeSeparators(path + QStringLiteral(".lock")));
    }

    QByteArray disk;
    bool exists = false;
    try {
        exists = readListBytes(path, &disk);
    } catch (const FileError &e) {
        return e.message();
    }
    ListLines theirs;
    QString badNote;
    if (exists == m_diskExists && disk == m_diskContent)
        theirs = m_base;
    else
        theirs = readListFile(disk, &badNote);
    if (!badNote.isEmpty())
        Messages::error(badNote);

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

void ReportListStore::saveList()
{
    if (m_reloadTimer)
        m_reloadTimer->stop();
    const QString error = syncWithFile(true);
    if (!error.isEmpty())
        throw FileError(error);
}

void ReportListStore::saveAfterChange()
{
    if (!reportList->isOpen() || m_holdWrite)
        return;
    const QString error = syncWithFile(true);
    if (!error.isEmpty())
        Messages::error(error);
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

QString ReportListStore::addReportEntry(const QString &path, const QString &type,
                                        const QDateTime &when)
{
    const QString file = QDir::toNativeSeparators(path);
    if (!reportList->isOpen()) {
        const QString text = QStringLiteral("%1 was saved but is not in the report list: the "
                                            "list could not be opened.")
                                 .arg(file);
        Messages::error(text);
        return text;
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
    if (error.isEmpty())
        reportList->findCaption(caption); // the merge may have moved rows
    selectOnlyCurrent();
    if (error.isEmpty())
        return QString();
    const QString text =
        QStringLiteral("%1 was saved but is not in the report list: %2").arg(file, error);
    Messages::error(text);
    return text;
}

} // namespace fm
