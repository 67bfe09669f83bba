// Sudden death while saving: a child process saves report files and the report
// list (the program's own code) in a loop and is killed with SIGKILL at random
// moments. After every kill each file must be a whole old or a whole new
// state: never torn, never empty, never missing, and no list entry may name a
// report older than the one it was entered for.
#include "tests/reliability/WriteLoop.h"

#include "base/FileError.h"
#include "base/Paths.h"
#include "store/ListFile.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace writeloop;

class TestCrashSafety : public QObject
{
    Q_OBJECT

    // Five whole generations, written in this process.
    static void prepare(const QString &appDir)
    {
        fm::setAppDir(appDir);
        fm::ReportListStore listStore;
        listStore.openList();
        for (int g = 1; g <= kEntries; ++g) {
            const QString path = fm::reportDir() + caption(g);
            fm::writeReportText(path, reportLines(g));
            listStore.addReportEntry(path, QStringLiteral("Detail"), when(g));
        }
    }

    // Empty when the files hold a whole state; otherwise what is wrong.
    static QString check(const QString &appDir)
    {
        fm::setAppDir(appDir);
        fm::ReportList list;
        try {
            fm::loadListFile(list, fm::ReportListStore::listFilePath());
        } catch (const fm::FileError &e) {
            return QStringLiteral("list: ") + e.message();
        }
        if (list.count() != kEntries)
            return QStringLiteral("list: %1 entries").arg(list.count());
        int first = -1;
        QMap<QString, int> entered; // caption -> generation
        for (int i = 0; i < list.count(); ++i) {
            const fm::ReportEntry &e = list.entry(i);
            const int g = int(when(0).secsTo(e.cDateTime));
            if (i == 0)
                first = g;
            if (g != first + i)
                return QStringLiteral("list: entry %1 is generation %2 after %3")
                    .arg(i)
                    .arg(g)
                    .arg(first);
            if (e.Caption != caption(g).toLatin1() || e.sType != "Detail" ||
                fm::ReportListStore::pathOf(e.FileName) != fm::reportDir() + caption(g))
                return QStringLiteral("list: entry %1 is not as written").arg(i);
            entered.insert(caption(g), g);
        }
        for (int k = 0; k < kEntries; ++k) {
            const QString name = caption(k);
            QList<QByteArray> lines;
            try {
                lines = fm::readReportText(fm::reportDir() + name);
            } catch (const fm::FileError &e) {
                return name + QStringLiteral(": ") + e.message();
            }
            const QByteArray head = lines.first();
            const int g = head.startsWith("generation ") ? head.mid(11).toInt() : -1;
            if (g < 0 || g % kEntries != k || lines != reportLines(g))
                return name + QStringLiteral(": torn (%1 lines, first '%2')")
                                  .arg(lines.size())
                                  .arg(QString::fromLatin1(head.left(30)));
            if (g < entered.value(name))
                return name + QStringLiteral(": generation %1, older than its list entry (%2)")
                                  .arg(g)
                                  .arg(entered.value(name));
        }
        return QString();
    }

    struct Tally
    {
        int kills = 0;
        int killsDuringSaves = 0; // kills that came after the child had begun a save
        int generations = 0;      // saves completed by the children
        QStringList problems;
    };

    // Starts the child, waits until it has begun a save, lets it run for a
    // random moment more, kills it, checks.
    static Tally killLoop(const QString &appDir, int runs, bool plain, bool stopAtFirstProblem)
    {
        Tally t;
        QRandomGenerator rng(20240304u + (plain ? 1u : 0u));
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            QStringList args{appDir};
            if (plain)
                args << QStringLiteral("plain");
            child.start(QStringLiteral(WRITELOOP_PATH), args);
            if (!child.waitForStarted(5000) || !child.waitForReadyRead(5000)) {
                t.problems << QStringLiteral("run %1: the child did not start: %2")
                                  .arg(run)
                                  .arg(QString::fromLocal8Bit(child.readAllStandardError()));
                return t;
            }
            // However slow the machine, the kill lands once a save is under way.
            // What came with the first notice is read first; then the wait is
            // generous, as a loaded machine may hold the child back for long.
            QByteArray out = child.readAllStandardOutput();
            QDeadlineTimer deadline(60000);
            bool saving = out.contains("\nsaving ");
            while (!saving && child.state() == QProcess::Running && !deadline.hasExpired()) {
                child.waitForReadyRead(1000);
                out += child.readAllStandardOutput();
                saving = out.contains("\nsaving ");
            }
            QThread::usleep(rng.bounded(20000));
            child.kill(); // SIGKILL
            child.waitForFinished(5000);
            ++t.kills;
            t.killsDuringSaves += saving ? 1 : 0;
            out += child.readAllStandardOutput();
            for (const QByteArray &l : out.split('\n')) {
                bool number = false;
                l.toInt(&number);
                t.generations += number ? 1 : 0;
            }

            const QString problem = check(appDir);
            if (!problem.isEmpty()) {
                t.problems << QStringLiteral("run %1: %2").arg(run).arg(problem);
                if (stopAtFirstProblem)
                    return t;
                prepare(appDir); // start again from a whole state
            }
        }
        return t;
    }

    static int strayFiles(const QString &appDir)
    {
        fm::setAppDir(appDir);
        const int data = int(QDir(fm::dataDir()).entryList(QDir::Files | QDir::Hidden).size()) - 1;
        const int reports =
            int(QDir(fm::reportDir()).entryList(QDir::Files | QDir::Hidden).size()) - kEntries;
        return data + reports;
    }

private slots:
    void killedWhileSavingLeavesOldOrNew()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        prepare(dir.path());
        QCOMPARE(check(dir.path()), QString());

        const Tally t = killLoop(dir.path(), 200, false, false);
        qInfo("%d kills, %d saves completed between them, %d temporary files left by the kills",
              t.kills, t.generations, strayFiles(dir.path()));
        QVERIFY2(t.problems.isEmpty(), qPrintable(t.problems.join('\n')));
        QCOMPARE(t.kills, 200);
        QCOMPARE(t.killsDuringSaves, t.kills);
    }

    // The same kills on a naive writer (truncate, then write) do tear files:
    // so the kills above did land inside writes.
    void naiveWriterIsCaught()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        prepare(dir.path());
        const Tally t = killLoop(dir.path(), 200, true, true);
        QVERIFY2(!t.problems.isEmpty(), "no kill landed inside a write");
        qInfo("naive writer torn after %d kills: %s", t.kills, qPrintable(t.problems.first()));
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
