// A program folder that other users may write (mode 1777, several users, one
// folder): what another user plants there (a link to someone's file, a FIFO,
// a link to a device, a huge file) is refused by name and never followed,
// blocked on or read whole.

#include "base/FileError.h"
#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "link/FakeSerialPort.h"
#include "link/RegisterLink.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"

#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace fm;

namespace {

enum class Writer { Report, List, Trace, Settings };

// Saves through the program's own code; the failure's text, as the program
// would show it (empty when it says nothing).
QString writeThrough(Writer writer)
{
    Messages::clear();
    try {
        switch (writer) {
        case Writer::Report:
            writeReportText(reportDir() + "day_1_1.txt", {"Z 1", "total 10.00"});
            break;
        case Writer::List: {
            ReportListStore store;
            QObject::connect(&store, &ReportListStore::listError, &store, &Messages::error);
            store.openList();
            store.addReportEntry(reportDir() + "day_1_1.txt", "Detail");
            break;
        }
        case Writer::Trace: {
            RegisterLink link(new FakeSerialPort); // the link owns its port
            link.traceEnabled = true;
            link.traceLines << "a line of the trace";
            link.setActive(false); // closes the port and writes DEBUG.LOG
            break;
        }
        case Writer::Settings:
            saveCommSettings(1, 4);
            break;
        }
    } catch (const FileError &e) {
        return e.message();
    }
    QStringList shown;
    for (const Messages::Shown &m : Messages::shown())
        shown << m.text;
    return shown.join('\n');
}

// The uid of an ordinary user that is not this one, for files "another user" owns.
uid_t otherUser()
{
    return 65534; // nobody
}

} // namespace

class TestSharedFolder : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_home; // another user's home, out of the program folder

    QString listPath() const { return dataDir() + "fmList.txt"; }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        QVERIFY(QDir().mkpath(dataDir()) && QDir().mkpath(reportDir()));
        ::chmod(QFile::encodeName(appDir()).constData(), 01777);
    }
    void cleanup() { ReportListStore::cancelLockWaits(false); }

    // A link planted where the program writes a file (the report, the list,
    // the link trace, the settings): the file it names, someone else's, is
    // neither overwritten nor created, and the refusal names the file.
    void plantedLinkIsNotWrittenThrough_data()
    {
        QTest::addColumn<int>("writer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("targetExists");
        const struct
        {
            Writer writer;
            const char *name;
        } files[] = {{Writer::Report, "Report/day_1_1.txt"},
                     {Writer::List, "data/fmList.txt"},
                     {Writer::Trace, "DEBUG.LOG"},
                     {Writer::Settings, "SYSTEM.CFG"}};
        for (const auto &f : files) {
            QTest::addRow("%s to a file", f.name) << int(f.writer) << f.name << true;
            QTest::addRow("%s to no file yet", f.name) << int(f.writer) << f.name << false;
        }
    }
    void plantedLinkIsNotWrittenThrough()
    {
        QFETCH(int, writer);
        QFETCH(QString, name);
        QFETCH(bool, targetExists);
        const QString target = m_home.filePath("notes-" + QString::number(writer));
        QFile::remove(target);
        const QByteArray notes = "alice's notes\r\n";
        if (targetExists) {
            writeFile(target, notes);
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(target).constData(), otherUser(), otherUser()),
                         0);
        }
        const QString link = appDir() + name;
        QVERIFY(QFile::link(target, link));
        if (Writer(writer) == Writer::Trace)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("DEBUG.LOG: it is a symbolic link"));

        const QString said = writeThrough(Writer(writer));

        if (targetExists)
            QCOMPARE(readFile(target), notes);
        else
            QVERIFY2(!QFileInfo::exists(target), "created through the link");
        QVERIFY(QFileInfo(link).isSymLink());
        if (Writer(writer) != Writer::Trace)
            QVERIFY2(said.contains(QDir::toNativeSeparators(link) + ": it is a symbolic link"),
                     qPrintable(said));
    }

    // Another user's link in place of the report folder, into someone's
    // home: nothing is written through it, the list is not opened on it.
    void plantedFolderLinkIsNotFollowed()
    {
        if (::geteuid() != 0)
            QSKIP("a link owned by another user is made as root (lchown)");
        QVERIFY(QDir(reportDir()).removeRecursively());
        const QString folder = QDir::cleanPath(reportDir());
        QVERIFY(QFile::link(m_home.path(), folder));
        QCOMPARE(::lchown(QFile::encodeName(folder).constData(), otherUser(), otherUser()), 0);

        QString said;
        try {
            writeReportText(reportDir() + "day_1_1.txt", {"Z 1"});
        } catch (const FileError &e) {
            said = e.message();
        }
        QVERIFY2(said.contains("symbolic link that another user made"), qPrintable(said));
        QVERIFY(!QFileInfo::exists(m_home.filePath("day_1_1.txt")));

        said.clear();
        ReportListStore store;
        QObject::connect(&store, &ReportListStore::listError, &store,
                         [&said](const QString &text) { said += text; });
        QVERIFY(!store.openList());
        QVERIFY2(said.startsWith("Cannot create Report directory"), qPrintable(said));
        QVERIFY(!store.reportList->isOpen());
    }

    // A list with a bad line is kept aside before any write: the copy is
    // no more readable than the list, and a name taken by a link is passed
    // over, the link's file left alone.
    void keptCopyOfBadList_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("badNameTaken");
        QTest::newRow("owner only") << 0600 << false;
        QTest::newRow("owner and group") << 0640 << false;
        QTest::newRow("owner only, .bad a link") << 0600 << true;
    }
    void keptCopyOfBadList()
    {
        QFETCH(int, mode);
        QFETCH(bool, badNameTaken);
        writeFile(listPath(), "cDateTime\tCaption\r\n01/02/2026 10:00\tJan.txt\textra\r\n");
        QVERIFY(::chmod(QFile::encodeName(listPath()).constData(), mode_t(mode)) == 0);
        const QString elsewhere = m_home.filePath("public-copy");
        QFile::remove(elsewhere);
        if (badNameTaken)
            QVERIFY(QFile::link(elsewhere, listPath() + ".bad"));

        QString said;
        ReportListStore store;
        QObject::connect(&store, &ReportListStore::listError, &store,
                         [&said](const QString &text) { said += text; });
        QVERIFY(!store.openList());

        const QString kept = listPath() + (badNameTaken ? ".bad2" : ".bad");
        QVERIFY2(said.contains("kept as " + QDir::toNativeSeparators(kept)), qPrintable(said));
        QCOMPARE(readFile(kept), readFile(listPath()));
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(kept).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QVERIFY2((st.st_mode & 0777 & ~mode_t(mode)) == 0,
                 qPrintable(QString::number(st.st_mode & 0777, 8)));
        QVERIFY2(!QFileInfo::exists(elsewhere), "copied out through the link");
    }

    // The settings, a language file, the list and the list's lock as a link
    // to /dev/zero, a FIFO or a huge file: a clear error naming the file, at
    // once (a FIFO used to block for ever, /dev/zero to be read until memory
    // ran out), and nothing written over them.
    void oddFilesAreRefused_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        for (const char *which : {"settings", "language", "list", "lock"}) {
            QTest::addRow("%s, a link to /dev/zero", which)
                << which << "zero"
                << (QString(which) == "list" || QString(which) == "lock"
                        ? "it is a symbolic link"
                        : "it is a device, not a regular file");
            QTest::addRow("%s, a FIFO", which) << which << "fifo"
                                               << "it is a FIFO";
            QTest::addRow("%s, 100 MB", which) << which << "huge"
                                               << "it is larger";
        }
    }
    void oddFilesAreRefused()
    {
        QFETCH(QString, which);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = which == "settings"   ? settingsFilePath()
                             : which == "language" ? configDir() + "lang.lng"
                             : which == "list"     ? listPath()
                                                   : listPath() + ".lock";
        const QByteArray native = QFile::encodeName(path);
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        else
            QVERIFY(QFile(writeFile(path, "[Comm]\r\n")).resize(100 * 1024 * 1024)); // sparse

        QString said;
        Messages::clear();
        if (which == "settings") {
            loadSettings();
            QCOMPARE(settings().portIndex, 2); // the default
            // The settings dialog's save must not replace what it could not read.
            try {
                saveCommSettings(1, 4);
            } catch (const FileError &e) {
                said = e.message();
            }
            QVERIFY2(said.contains(reason), qPrintable(said));
            said.clear();
        } else if (which == "language") {
            said = IniFile(path).readError();
        } else {
            ReportListStore store;
            QObject::connect(&store, &ReportListStore::listError, &store,
                             [&said](const QString &text) { said += text; });
            store.openList();
            if (which == "lock") {
                QVERIFY2(said.isEmpty(), qPrintable(said));
                QVERIFY(!store.addReportEntry(reportDir() + "Jan.txt", "Detail"));
            }
        }
        for (const Messages::Shown &m : Messages::shown())
            said += m.text;
        QVERIFY2(said.contains(QDir::toNativeSeparators(path)), qPrintable(said));
        QVERIFY2(said.contains(reason), qPrintable(said));
        struct stat st;
        QCOMPARE(::lstat(native.constData(), &st), 0);
        QVERIFY(kind != "zero" || S_ISLNK(st.st_mode));
        QVERIFY(kind != "fifo" || S_ISFIFO(st.st_mode));
    }

    // A program that holds the list for long: the wait ends when it is
    // cancelled (Ctrl-C, SIGTERM), not after the full minute, and says so.
    void lockWaitEndsWhenCancelled()
    {
        ReportListStore store;
        QVERIFY(store.openList());
        QSignalSpy spy(&store, &ReportListStore::listError);
        QLockFile holder(listPath() + ".lock");
        QVERIFY(holder.tryLock(0));
        ReportListStore::setLockWaitMs(10 * 60 * 1000);
        QTimer::singleShot(100, [] { ReportListStore::cancelLockWaits(); });
        QVERIFY(!store.addReportEntry(reportDir() + "Jan.txt", "Detail"));
        ReportListStore::setLockWaitMs(ReportListStore::kLockWaitMs);
        QCOMPARE(spy.size(), 1);
        const QString said = spy.at(0).at(0).toString();
        QVERIFY2(said.contains("the wait was cancelled"), qPrintable(said));
        holder.unlock();
    }

    // TAB, CR or LF in the program folder's path would go into the list as
    // the separators of its values and lines: such a folder is refused with
    // the reason, and the list is not written.
    void folderPathThatTheListCannotHold_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("TAB") << "a\tb"
                             << "a TAB";
        QTest::newRow("CR") << "a\rb"
                            << "a carriage return";
        QTest::newRow("LF") << "a\nb"
                            << "a line feed";
    }
    void folderPathThatTheListCannotHold()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        const QString dir = m_dir->filePath(folder);
        QVERIFY(QDir().mkpath(dir));
        setAppDir(dir);
        QStringList said;
        ReportListStore store;
        QObject::connect(&store, &ReportListStore::listError, &store,
                         [&said](const QString &text) { said << text; });
        QVERIFY(!store.openList());
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.at(0).contains(reason), qPrintable(said.at(0)));
        QVERIFY(!store.addReportEntry(reportDir() + "Jan.txt", "Detail"));
        QCOMPARE(said.size(), 2);
        QVERIFY2(said.at(1).contains("not in the report list"), qPrintable(said.at(1)));
        QVERIFY(!QFileInfo::exists(listPath()));
    }
};

QTEST_GUILESS_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
