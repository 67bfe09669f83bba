// Bad input everywhere: every case must end with a clear message (the file
// system's own words, or the error stop of the progress window) and leave the
// program able to go on with the next command.
#include "tests/common/FreshStart.h"
#include "tests/common/TestFiles.h"
#include "tests/common/UploadTestKit.h"
#include "tests/reliability/SmallDisc.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "jobs/UploadFlow.h"
#include "link/RegisterLink.h"
#include "store/ListFile.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "tools/ecrsim/EcrSim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace fm;

Q_DECLARE_METATYPE(fm::UploadKind)

namespace {

// A progress sink that can act when a page counter is shown, from inside the
// link's next wait (as something happening on the line would).
class PageHookSink : public RecordingSink
{
public:
    int atPage = 0;
    std::function<void()> hook;
    void setProgress(int current) override
    {
        RecordingSink::setProgress(current);
        if (hook && current == atPage) {
            auto h = std::move(hook);
            hook = nullptr;
            QTimer::singleShot(0, [h] { h(); });
        }
    }
};

// chattr +i: not even root may change, replace or delete the file, or add to
// the folder: what a file locked by another program is to the writer.
bool setImmutable(const QString &path, bool on)
{
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

struct Immutable
{
    QString path;
    bool ok;
    explicit Immutable(const QString &p) : path(p), ok(setImmutable(p, true)) {}
    ~Immutable()
    {
        if (ok)
            setImmutable(path, false);
    }
};

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ReportListStore> m_listStore;
    std::unique_ptr<RegisterLink> m_bus;
    std::unique_ptr<ReportLines> m_lines;

    UploadOutcome upload(EcrSim &sim, ProgressSink &sink, const QString &name,
                         UploadKind kind = UploadKind::Detail)
    {
        UploadJob job{*m_bus, sink, *m_lines};
        job.listStore = m_listStore.get();
        job.execute = [name](UploadRange &r) {
            r = UploadRange();
            r.zFrom = 1;
            r.zTo = 12;
            r.reportFileName = name;
            return true;
        };
        job.commName = sim.devicePath();
        job.baudIndex = 4;
        return uploadReport(kind, job);
    }

    static QByteArray truth(EcrSim &sim, UploadKind kind)
    {
        ReportRange r;
        r.from = 1;
        r.to = 12;
        const ReportKind k = kind == UploadKind::Detail ? ReportKind::Detail : ReportKind::Summary;
        const QList<QByteArray> pages = allPages(sim.memory(), k, r);
        return fileOf(kind == UploadKind::Detail ? expectedDetailRows(pages)
                                                 : expectedSummaryRows(pages));
    }

private slots:
    void init()
    {
        QVERIFY(startFresh(m_dir));
        m_listStore = std::make_unique<ReportListStore>();
        // As the window does: every list problem is a box.
        QObject::connect(m_listStore.get(), &ReportListStore::listError, m_listStore.get(),
                         &Messages::error);
        m_listStore->openList();
        m_bus = quickLink(200);
        m_lines = std::make_unique<ReportLines>();
    }
    void cleanup()
    {
        m_bus.reset();
        m_lines.reset();
        m_listStore.reset();
        m_dir.reset();
    }

    // The USB adapter pulled in the middle of a report (the simulator stops:
    // its pseudo-terminal goes away under the open port). The upload must end
    // in an error stop at once, not after the production retries (21 waits of
    // 2.5 s for Detail, of 50 s for Summary), with the port closed and nothing
    // saved; the next upload on a line that works again succeeds.
    void portVanishesMidUpload_data()
    {
        QTest::addColumn<UploadKind>("kind");
        QTest::newRow("detail") << UploadKind::Detail;
        QTest::newRow("summary") << UploadKind::Summary;
    }
    void portVanishesMidUpload()
    {
        QFETCH(UploadKind, kind);
        SimOptions o;
        o.reportPages = 40;
        EcrSim sim(o);
        QVERIFY(sim.start());
        PageHookSink sink;
        sink.abort = [this] { m_bus->abort(); };
        sink.atPage = 3;
        QElapsedTimer sincePulled;
        sink.hook = [&sim, &sincePulled] {
            sim.stop();
            sincePulled.start();
        };
        setUploadRetrySettings(*m_bus, kind);

        const UploadOutcome out = upload(sim, sink, QStringLiteral("pulled.txt"), kind);
        QVERIFY(sincePulled.isValid());
        const qint64 ms = sincePulled.elapsed();
        QCOMPARE(out.result, UploadOutcome::Stopped);
        QVERIFY2(sink.errors().size() == 1, qPrintable(sink.log.join('|')));
        QCOMPARE(sink.errors().first(), QStringLiteral("FM Report...Error"));
        QVERIFY(!m_bus->isActive());
        QVERIFY(!QFile::exists(reportDir() + "pulled.txt"));
        QCOMPARE(m_listStore->reportList->count(), 0);
        // Far less than the production retries (over 50 s), whatever the
        // machine's load.
        QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));

        // Plugged in again.
        EcrSim again;
        QVERIFY(again.start());
        RecordingSink sink2;
        const UploadOutcome ok = upload(again, sink2, QStringLiteral("again.txt"), kind);
        QCOMPARE(ok.result, UploadOutcome::Saved);
        QCOMPARE(readFile(reportDir() + "again.txt"), truth(again, kind));
        QCOMPARE(m_listStore->reportList->count(), 1);
    }

    // A list file that cannot be read at start-up: the error names the file
    // and says why; the list stays closed and the file is left alone, and
    // the program goes on.
    void listFileUnreadableAtStart()
    {
        m_listStore.reset();
        QFile::remove(ReportListStore::listFilePath());
        QVERIFY(
            QDir().mkpath(ReportListStore::listFilePath())); // a folder where the file should be
        QString message;
        ReportListStore listStore;
        QObject::connect(&listStore, &ReportListStore::listError, &listStore,
                         [&message](const QString &text) { message += text; });
        QVERIFY(!listStore.openList());
        QVERIFY2(message.startsWith("Cannot open " +
                                    QDir::toNativeSeparators(ReportListStore::listFilePath()) +
                                    ": ") &&
                     message.size() > ReportListStore::listFilePath().size() + 15,
                 qPrintable(message));
        QVERIFY(!listStore.reportList->isOpen());
        listStore.addReportEntry(reportDir() + "r.txt", "Detail");
        QCOMPARE(listStore.reportList->count(), 0);
        QVERIFY(QFileInfo(ReportListStore::listFilePath()).isDir());
    }

    // The list file where it cannot be written (a full disc, a file that may
    // not grow, a locked file): every failed write is shown with the file
    // system's reason, the file keeps its last whole state, the list in
    // memory keeps the new entries, and the first write that can be made
    // again saves them all.
    void listSaveFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disc full") << "full"
                                   << "No space left on device";
        QTest::newRow("file size limit") << "limit"
                                         << "File too large";
        QTest::newRow("file locked") << "locked"
                                     << "Existing file .* is not writable|Operation not permitted";
    }
    void listSaveFails()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        SmallDisc disc{how == "full" ? SmallDisc::Tmpfs : SmallDisc::SizeLimit};
        if (how == "full" && !disc.isTmpfs())
            QSKIP("mounting a tmpfs needs root");
        m_listStore.reset();
        setAppDir(disc.path());
        ReportListStore listStore;
        QObject::connect(&listStore, &ReportListStore::listError, &listStore, &Messages::error);
        listStore.openList();
        for (int i = 0; i < 3; ++i)
            listStore.addReportEntry(reportDir() + QString("old%1.txt").arg(i), "Detail");
        std::unique_ptr<Immutable> lock;
        if (how == "locked") {
            lock = std::make_unique<Immutable>(ReportListStore::listFilePath());
            if (!lock->ok)
                QSKIP("chattr +i is not available here");
        } else {
            QVERIFY(disc.fill(QFileInfo(ReportListStore::listFilePath()).size() + 120));
        }
        Messages::clear();
        int added = 0;
        while (Messages::shown().isEmpty() && added < 500)
            listStore.addReportEntry(reportDir() + QString("new%1.txt").arg(added++), "Summary");
        QVERIFY2(!Messages::shown().isEmpty(), "every write went through");
        const QString text = Messages::shown().first().text;
        // The report's own words first: on disc, not listed.
        const QRegularExpression expected(
            " was saved but is not in the report list: Cannot write " +
            QRegularExpression::escape(QDir::toNativeSeparators(ReportListStore::listFilePath())) +
            ": (" + reason + ")$");
        QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(listStore.reportList->count(), 3 + added);

        ReportList onDisc;
        loadListFile(onDisc, ReportListStore::listFilePath());
        QCOMPARE(onDisc.count(), 3 + added - 1); // the state before the failed write
        disc.release();
        lock.reset();
        listStore.addReportEntry(reportDir() + "after.txt", "Detail");
        ReportList again;
        loadListFile(again, ReportListStore::listFilePath());
        QCOMPARE(again.count(), 3 + added + 1);
    }

    // The settings dialog's save onto a full disc: the reason, and SYSTEM.CFG
    // as it was.
    void settingsSaveOnFullDisc()
    {
        SmallDisc disc{SmallDisc::SizeLimit};
        setAppDir(disc.path());
        QByteArray content = "[Comm]\r\nPort=1\r\nBaudRate=0\r\n";
        for (int i = 0; i < 40; ++i)
            content +=
                "; a comment that keeps the file long, line " + QByteArray::number(i) + "\r\n";
        {
            QFile f(settingsFilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
        }
        QVERIFY(disc.fill(content.size() / 2));
        QString message;
        try {
            saveCommSettings(3, 4);
        } catch (const FileError &e) {
            message = e.message();
        }
        disc.release();
        QCOMPARE(message, "Cannot write " + settingsFilePath() + ": File too large");
        QFile f(settingsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // A report that came in whole but cannot be written: the flow ends with
    // the file system's message, nothing half-written is left, the list is not
    // touched, the port is closed, and the report stays on show for "As Save".
    void uploadedReportCannotBeSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason"); // the file system's words
        QTest::newRow("report folder gone") << "gone"
                                            << "No such file or directory";
        QTest::newRow("disc full") << "full"
                                   << "No space left on device";
        QTest::newRow("file size limit") << "limit"
                                         << "File too large";
        QTest::newRow("report folder locked") << "locked"
                                              << "Operation not permitted";
    }
    void uploadedReportCannotBeSaved()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        SmallDisc disc{how == "limit" ? SmallDisc::SizeLimit : SmallDisc::Tmpfs};
        if (how == "full" && !disc.isTmpfs())
            QSKIP("mounting a tmpfs needs root");
        std::unique_ptr<Immutable> lock;
        QString folder = reportDir();
        if (how == "gone") {
            QVERIFY(QDir(reportDir()).removeRecursively());
        } else if (how == "full" || how == "limit") {
            folder = disc.path() + '/';
            QVERIFY(disc.fill());
        } else {
            lock = std::make_unique<Immutable>(reportDir());
            if (!lock->ok)
                QSKIP("chattr +i is not available here");
        }
        EcrSim sim;
        QVERIFY(sim.start());
        RecordingSink sink;
        UploadJob job{*m_bus, sink, *m_lines};
        job.listStore = m_listStore.get();
        job.execute = [](UploadRange &r) {
            r = UploadRange();
            r.zFrom = 1;
            r.zTo = 12;
            r.reportFileName = QStringLiteral("kept.txt");
            return true;
        };
        job.commName = sim.devicePath();
        job.baudIndex = 4;
        job.reportDir = folder;
        const UploadOutcome out = uploadReport(UploadKind::Detail, job);
        disc.release();

        QCOMPARE(out.result, UploadOutcome::SaveFailed);
        const QRegularExpression expected(
            "^Cannot write " +
            QRegularExpression::escape(QDir::toNativeSeparators(folder + "kept.txt")) + ": (" +
            reason + ")$");
        QVERIFY2(expected.match(out.text).hasMatch(), qPrintable(out.text));
        QVERIFY(!m_bus->isActive());
        QCOMPARE(m_listStore->reportList->count(), 0);
        QVERIFY(!QFile::exists(folder + "kept.txt"));
        if (QFileInfo(folder).isDir())
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QByteArray(fileOf(m_lines->lines())), truth(sim, UploadKind::Detail));
    }
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
