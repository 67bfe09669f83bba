// One program folder shared by several programs at once: command-line runs
// side by side, the window open beside a scheduled command line, a failed
// run beside a good one. No report-list entry may be lost.

#include "base/Messages.h"
#include "base/Paths.h"
#include "reports/ReportWindow.h"
#include "store/ListFile.h"
#include "store/ReportListStore.h"
#include "tests/common/FreshStart.h"
#include "tests/common/RunProgram.h"
#include "tools/ecrsim/EcrSim.h"

#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fm;

namespace {

QStringList tableCaptions(const ReportList &list)
{
    QStringList out;
    for (const ReportEntry &e : list.entries())
        out << QString::fromLocal8Bit(e.Caption);
    return out;
}

// The captions the list file holds, in order.
QStringList listedCaptions(const QString &listPath)
{
    ReportList list;
    loadListFile(list, listPath);
    return tableCaptions(list);
}

// What one list has that the other lacks, for a failure's message.
QString differences(const QStringList &listed, const QStringList &expected)
{
    QStringList extra = listed, missing = expected;
    for (const QString &c : expected)
        extra.removeOne(c);
    for (const QString &c : listed)
        missing.removeOne(c);
    return QStringLiteral("listed but not kept: [%1]; kept but not listed: [%2]")
        .arg(extra.join(QLatin1Char(' ')), missing.join(QLatin1Char(' ')));
}

} // namespace

class TestSharedList : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString progDir() const { return m_dir->path(); }
    QString listPath() const { return progDir() + "/data/fmList.txt"; }

    QStringList detailArgs(const EcrSim &sim, const QString &name) const
    {
        return {"--dir",  progDir(), "--port", sim.devicePath(),
                "--baud", "4",       "detail", "--name",
                name,     "--z",     "1",      "5"};
    }

private slots:
    void init() { QVERIFY(startFresh(m_dir)); }

    // Several programs add and delete entries at once; each knows what it
    // left listed, and all of it must be there, nothing else.
    void severalProgramsAddAndDelete_data()
    {
        QTest::addColumn<int>("programs");
        QTest::addColumn<int>("changes");
        QTest::newRow("2 x 40") << 2 << 40;
        QTest::newRow("5 x 30") << 5 << 30;
    }
    void severalProgramsAddAndDelete()
    {
        QFETCH(int, programs);
        QFETCH(int, changes);
        std::vector<std::unique_ptr<QProcess>> children;
        for (int p = 0; p < programs; ++p) {
            auto child = std::make_unique<QProcess>();
            child->start(QStringLiteral(LISTWORKER_PATH),
                         {progDir(), QStringLiteral("p%1").arg(p), QString::number(changes)});
            children.push_back(std::move(child));
        }
        QStringList expected;
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(120000));
            QVERIFY2(child->exitCode() == 0, child->readAllStandardError().constData());
            for (const QByteArray &line : child->readAllStandardOutput().split('\n'))
                if (!line.isEmpty())
                    expected << QString::fromLocal8Bit(line);
        }
        QStringList listed = listedCaptions(listPath());
        listed.sort();
        expected.sort();
        QVERIFY2(listed == expected, qPrintable(differences(listed, expected)));
        // Every program did its share (none gave up early).
        QVERIFY(expected.size() >= programs * (changes / 3));
    }

    // The window is open while the command line saves a report into the same
    // folder, and another program deletes an entry: the window shows both
    // changes without losing its selection or cursor, and its exit write
    // keeps the command line's entry.
    void windowAndCommandLine()
    {
        EcrSim sim{SimOptions()};
        QString error;
        QVERIFY2(sim.start(&error), qPrintable(error));

        auto listStore = std::make_unique<ReportListStore>();
        // As the program does: every list problem is a box (none is expected).
        QObject::connect(listStore.get(), &ReportListStore::listError, listStore.get(),
                         &Messages::error);
        listStore->openList();
        auto form = std::make_unique<ReportWindow>(listStore.get());
        QCOMPARE(form->reportListView->selectionModel(), listStore->selection);
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            listStore->addReportEntry(reportDir() + QLatin1String(name), "Detail");
        listStore->selection->select(listStore->reportList->index(2, 0),
                                     QItemSelectionModel::ClearAndSelect |
                                         QItemSelectionModel::Rows); // c
        listStore->reportList->setCurrent(3);                        // d

        const ProgramRun r =
            runProgram(QStringLiteral(FMREPORT_PATH), detailArgs(sim, QStringLiteral("Cli")));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QTRY_VERIFY_WITH_TIMEOUT(tableCaptions(*listStore->reportList).contains("Cli_1_5.txt"),
                                 20000);

        {
            // Another program deletes "a".
            ReportListStore other;
            other.openList();
            QVERIFY(other.reportList->findCaption("a.txt"));
            other.reportList->removeCurrent();
        }
        const QStringList want{"b.txt", "c.txt", "d.txt", "Cli_1_5.txt"};
        QTRY_COMPARE_WITH_TIMEOUT(tableCaptions(*listStore->reportList), want, 20000);
        QCOMPARE(form->reportListView->model()->rowCount(), 4);
        // The same entries stay selected and current.
        QVERIFY(!listStore->isSelected(0));
        QVERIFY(listStore->isSelected(1)); // c
        QVERIFY(!listStore->isSelected(2));
        QCOMPARE(listStore->reportList->current(), 2); // d
        QCOMPARE(listStore->selection->currentIndex().row(), 2);

        // The window's own change and its exit write keep the others' entries.
        QVERIFY(listStore->reportList->findCaption("b.txt"));
        listStore->reportList->removeCurrent();
        form.reset();
        listStore.reset();
        QCOMPARE(listedCaptions(listPath()), (QStringList{"c.txt", "d.txt", "Cli_1_5.txt"}));
        QCOMPARE(Messages::shown().size(), 0);
    }

    // A run whose register stops answering waits out its retries; another run
    // saves meanwhile. The failed run's exit must not wipe that entry.
    void failedRunKeepsOthersEntry()
    {
        SimOptions silentLater;
        silentLater.silentAfterPage = 1;
        EcrSim failing{silentLater};
        EcrSim good{SimOptions()};
        QString error;
        QVERIFY2(failing.start(&error), qPrintable(error));
        QVERIFY2(good.start(&error), qPrintable(error));

        QProcess slow;
        slow.start(QStringLiteral(FMREPORT_PATH), detailArgs(failing, QStringLiteral("Lost"))
                                                      << "--retry-interval"
                                                      << "1500"
                                                      << "--retry-count"
                                                      << "4");
        QVERIFY(slow.waitForStarted());
        // It has read the list before it asked for pages.
        QTRY_VERIFY_WITH_TIMEOUT(failing.stats().pagesServed >= 1, 30000);
        const ProgramRun r =
            runProgram(QStringLiteral(FMREPORT_PATH), detailArgs(good, QStringLiteral("Kept")));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(listedCaptions(listPath()), QStringList{"Kept_1_5.txt"});

        QVERIFY(slow.waitForFinished(60000));
        QCOMPARE(slow.exitCode(), 1);
        QCOMPARE(listedCaptions(listPath()), QStringList{"Kept_1_5.txt"});
    }
};

QTEST_MAIN(TestSharedList)
#include "tst_sharedlist.moc"
