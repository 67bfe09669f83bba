#pragma once

#include "store/ListMerge.h"
#include "store/ReportList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QFileSystemWatcher;
class QItemSelectionModel;
class QLockFile;
class QTimer;

namespace fm {

// The report list data module "dm": owns the table reportList and selection, the
// selection and cursor of the list grid that shows it. One object for the
// whole run, created before every window and destroyed after all of them.
//
// The list file fmList.txt (in dataDir) is read by openList(). Several
// programs may share it (the window and a scheduled command line), so every
// change is a locked read-modify-write: under fmList.txt.lock the file is read
// again when it changed on disc, this program's own additions and removals
// since its last read or write are applied to it, and the result is written
// atomically (a crash leaves the old or the new list, never a torn one). That
// happens after every posted or removed entry and once more at destruction;
// a program that changed nothing does not write. Changes by other programs
// reach the table while the event loop runs (a file system watcher), without
// a reset: the grid keeps its selection and cursor.
//
// Every problem with the list reaches its owner one way: the text the user
// reads comes through listError(), once per problem, and the store shows and
// throws nothing itself. Calls whose caller decides what comes next say only
// whether they went well (openList(), saveList(), addReportEntry(),
// saveReport()). The window connects listError() to fm::Messages, the command
// line to its error stream and exit status.
//
//     ReportListStore listStore;
//     connect(&listStore, &ReportListStore::listError, &listStore, &Messages::error);
//     listStore.openList();
class ReportListStore : public QObject
{
    Q_OBJECT

public:
    explicit ReportListStore(QObject *parent = nullptr);
    ~ReportListStore() override; // saveList()

    ReportList *const reportList;
    // What the list grid shows through: its selection (several rows may be
    // selected) and its cursor, kept in step with reportList's current entry.
    QItemSelectionModel *const selection;

    // Creates dataDir and reportDir when missing and loads the list file;
    // false when something went wrong, said through listError(): "Cannot create
    // data directory PATH: reason", "Cannot create Report directory PATH:
    // reason" (the list then stays closed and is never written), a list file
    // that cannot be read (closed too, the file is left alone), or a bad value
    // in it (the list stays open with the entries before that line; the file
    // is first copied to fmList.txt.bad, or .bad2, .bad3 ... when an earlier
    // copy with other content is there, so no write can lose the rest).
    bool openList();
    // Writes the list file if the list is open; false when that failed. The
    // failure is said through listError() unless the last change said the
    // same already.
    bool saveList();

    static QString listFilePath();

    // Whether the current entry (or a row) is among the rows selected in the grid.
    bool selected() const;
    bool isSelected(int row) const;
    // Highlights the current entry alone, so the grid's highlight and its row
    // marker agree after the program moved the current entry (a new report,
    // a deletion).
    void selectOnlyCurrent();

    // The list update after a report has been saved: an entry whose Caption
    // equals the file name (ignoring case) is removed, then one is appended
    // with cDateTime, FileName, Caption and sType set, and posted. False when
    // the list file cannot take it: listError() says "PATH was saved but is not
    // in the report list: reason" (the report is on disc but not listed).
    bool addReportEntry(const QString &path, const QString &type,
                        const QDateTime &when = QDateTime::currentDateTime());

    // What saveReport did.
    struct SavedReport
    {
        enum Result {
            Saved,     // on disc; listed unless listed is false
            Taken,     // a report of that name is there; nothing was changed
            Cancelled, // cancelled while waiting for the list; nothing was changed
            Failed,    // the file could not be written; nothing was changed
        };
        Result result = Failed;
        // Taken: what holds the name; Failed: the file system's message. The
        // report file's outcome, which the caller words for the user; nothing
        // of it went through listError().
        QString text;
        // Saved and listed. Saved but not listed: listError() said why.
        bool listed = false;
    };
    // Saves a report file and lists it as one step under the list's lock, so
    // that of two programs saving one name at the same time only one can
    // succeed. Unless replace is set, a name the list holds (in any letter
    // case) or a file of that name leaves everything as it is. cancelled is
    // asked while the lock is waited for. When the lock cannot be had, the
    // file is still saved (exclusively unless replace) but not listed; the
    // entry stays pending as after any failed write.
    SavedReport saveReport(const QString &path, const QByteArray &content, const QString &type,
                           bool replace, const std::function<bool()> &cancelled = {},
                           const QDateTime &when = QDateTime::currentDateTime());

    // Forgets this program's changes that no write took (the table shows the
    // file as last read), so no later write makes them after all: a command
    // that said "not in the report list" and ends keeps its word.
    void dropPendingChanges();

    // Reads the list file again when another program changed it and shows its
    // entries; true when the table changed. The watcher calls it. A file that
    // cannot be read for a moment is not said (the next write tries again); a
    // bad line is, through listError().
    bool reloadIfChanged();

    // The entry whose Caption equals the text ignoring letter case, without
    // moving the current entry: its row, or -1.
    int listedRow(const QString &caption) const;

    // The file name part of a path (after the last "/" or "\").
    static QString captionOf(const QString &path);

    // The path a FileName value names (decoded from the code page). When no
    // file is there but the report folder holds one of that name (a program
    // folder moved or copied elsewhere), that one; the list keeps the value.
    static QString pathOf(const QByteArray &fileNameBytes);

    // Whether the file a path names, links followed, lies in the report
    // folder. Anyone who may write the program folder may edit the list, so
    // a listed file elsewhere is read only when the operator says so.
    static bool isInReportFolder(const QString &path);

    // How long a change waits for another program's lock on the list. A lock
    // whose holder is gone (its process ended, or it died before writing its
    // name into the lock file) is taken at once instead.
    static constexpr int kLockWaitMs = 60000;
    static int lockWaitMs();
    static void setLockWaitMs(int ms); // tests: a shorter wait
    // Ends every wait for the lock, now and later (Ctrl-C, SIGTERM): the
    // change is then not written, and says so. false undoes it (tests).
    static void cancelLockWaits(bool cancel = true);

signals:
    // A change waits for another program's lock on the list (true), and no
    // longer (false). While it waits the event loop runs (without user input),
    // so a window keeps painting.
    void waitingForList(bool waiting);
    // What the user should read about a problem with the list: it could not
    // be opened or written, a report was saved but not listed, a bad list
    // file was kept as fmList.txt.bad. Each problem once (a failed write at
    // destruction is not said again when the last change said the same).
    // Emitted by the destructor too: connect it to something that lives as
    // long as the store.
    void listError(const QString &text);

private:
    void saveAfterChange();
    // The read-modify-write; empty when it went well, else the reason.
    QString syncWithFile(bool write);
    // Takes the list's lock, waiting up to lockWaitMs(); empty when taken (or
    // when it cannot be made: the write then says why), else why not.
    QString takeListLock(QLockFile &lock);
    ListLines readListFile(const QByteArray &content, uint permissions, QString *badNote);
    QString keepBadCopy(const QByteArray &content, uint permissions);
    void watchListFile();

    // The list's lock is held by saveReport: the writes inside do not take it again.
    bool m_lockHeld = false;
    // The lock was waited for already: the next take tries once.
    bool m_noLockWait = false;
    // Asked while waiting for the lock; true gives up the wait.
    std::function<bool()> m_cancelled;
    bool m_syncing = false;
    bool m_holdWrite = false;
    bool m_waitingForLock = false;
    // The reason of the last failed write, as said then; empty after a good one.
    QString m_shownWriteError;
    // The list file as this program last read or wrote it, and its entries.
    bool m_diskExists = false;
    QByteArray m_diskContent;
    ListLines m_base;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_reloadTimer = nullptr;
};

} // namespace fm
