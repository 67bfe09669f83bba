// The report window's "Burn" handing the selected reports to the burn window,
// and the recording that follows, as the operator does it.
#include "archive/DiscRecorder.h"
#include "archive/ui/BurnWindow.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "reports/ReportWindow.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "tests/archive/IsoContents.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace fm;

// Joins the two real windows by one signal connection and plays the operator's clicks against a
// file-backed drive. The burn window opens modally inside the click on the report window's button,
// so the steps within it run from a zero timer queued beforehand. They only collect the list and
// the log, which are compared once both windows have let go.
class TstBurnWiring : public QObject
{
    Q_OBJECT

private slots:
    void selectedReportsAreRecorded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        setAppDir(dir.path() + QLatin1Char('/'));
        const QString image = dir.filePath(QStringLiteral("archive.iso"));
        // Drive1 is a relative path, taken from the application folder set above, so it names the
        // same file as image.
        writeFile(settingsFilePath(), "[Burner]\r\nScanDrives=0\r\nDrive1=archive.iso\r\n");
        ReportListStore listStore;
        listStore.openList();
        ReportWindow reportWindow(&listStore);
        BurnWindow burn;
        QObject::connect(&reportWindow, &ReportWindow::burnRequested, &burn,
                         &BurnWindow::burnFiles);

        const QStringList names = {"Z0001-0100.txt", "gone.txt", "Z0101-0200.txt",
                                   "unselected.txt"};
        for (const QString &name : names) {
            // gone.txt gets a list entry but no file on disk.
            if (name != QLatin1String("gone.txt"))
                writeReportText(reportDir() + name, {name.toLatin1()});
            listStore.addReportEntry(reportDir() + name, QStringLiteral("Detail"));
        }
        listStore.selection->clearSelection(); // the newest entry comes highlighted
        // Selected from the bottom up, while the check below expects list order: the order of
        // clicking must not matter.
        for (int row : {2, 1, 0})
            listStore.selection->select(listStore.reportList->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);

        // Inside the modal window: check the list, press Burn, wait for the
        // end, close.
        QStringList listed;
        QStringList log;
        // Must be queued before the click below, which returns only after this code has closed the
        // window.
        QTimer::singleShot(0, &burn, [&] {
            listed = burn.filePaths();
            QSignalSpy done(burn.recorder, &DiscRecorder::writeFinished);
            burn.burnButton->click();
            done.wait(20000);
            // Leaves time for log lines that follow writeFinished.
            QTest::qWait(50);
            log = burn.logView->toPlainText().split(QLatin1Char('\n'));
            burn.close();
        });
        reportWindow.burnButton->click();

        // The missing report is handed over too, named in the log and
        // counted before the verdict.
        QCOMPARE(listed, QStringList({reportDir() + names[0], reportDir() + names[1],
                                      reportDir() + names[2]}));
        const auto &t = texts().burnWindowTexts;
        // One line for the missing file, two fixed texts, two verified files, the verify total,
        // the missing count and the verdict: 1+2+2+1+1+1 = 8.
        QCOMPARE(log.size(), 8);
        QCOMPARE(log.at(0), "Not found, not recorded: " + reportDir() + names[1]);
        QCOMPARE(log.mid(1, 2), QStringList({t[2], t[3]}));
        QCOMPARE(log.mid(3, 2),
                 QStringList({"Verify " + names[0] + " ... OK", "Verify " + names[2] + " ... OK"}));
        QVERIFY(log.at(5).startsWith("Verify: 2 of 2 files read back and equal"));
        QCOMPARE(log.at(6), QStringLiteral("1 of 3 listed files were not found and not recorded"));
        QCOMPARE(log.at(7), t[5]);
        QCOMPARE(isotest::files(image).keys(), QStringList({names[0], names[2]}));
    }
};

QTEST_MAIN(TstBurnWiring)
#include "tst_burnwiring.moc"
