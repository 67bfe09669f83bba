// Figures for the report subsystem: report text files and the report grid at
// 100,000 lines, the report list at 100,000 entries, a 10,000-line report
// printed to PDF. Each operation runs several times; the median is compared
// with its goal. Exit status 1 when a goal is missed.
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "reports/ReportWindow.h"
#include "reports/demo/SampleReport.h"
#include "store/ListFile.h"
#include "store/ReportLines.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace fm;

namespace {

// Starts true and is only ever cleared, by measure(); main turns it into the exit status.
bool g_allMet = true;

// Times op over the given number of runs and prints one result line. The optional before step runs
// ahead of each op, outside the timing, to restore the starting state. runs must be at least 1,
// since the median is read from a list of that length.
void measure(const char *what, double goalMs, int runs, const std::function<void()> &op,
             const std::function<void()> &before = {})
{
    QList<double> times, cpuTimes;
    // One unmeasured run first: caches and the allocator settle.
    for (int i = -1; i < runs; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        // std::clock counts the CPU time of the whole process, so work op hands to other threads
        // is included.
        const std::clock_t cpuStart = std::clock();
        t.start();
        op();
        if (i >= 0) {
            times.append(t.nsecsElapsed() / 1e6);
            cpuTimes.append(double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC);
        }
    }
    // The two lists are sorted separately, so the median CPU time need not come from the same run
    // as the median wall time.
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    // An odd count has a true middle: 9 runs take index 4, 3 runs take index 1. An even count
    // would take the upper of the two middle values.
    const double median = times.at(times.size() / 2);
    // The comparison is strict: a median equal to the goal is a miss.
    const bool met = median < goalMs;
    g_allMet = g_allMet && met;
    // The goal is wall time; the processor time beside it tells a slow
    // program from a busy machine.
    std::printf("%-46s median %8.1f ms  min %8.1f ms  cpu %8.1f ms  goal < %5.0f ms  %s\n", what,
                median, times.first(), cpuTimes.at(cpuTimes.size() / 2), goalMs,
                met ? "ok" : "MISSED");
}

// Figures from a loaded machine are not the program's: say how busy it was.
void printLoad()
{
    // Linux only; where the file cannot be opened, nothing is printed.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average: %s\n", load.readLine().trimmed().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Must come before the list store and the window are created, so that their files go to the
    // temporary folder.
    setAppDir(dir.path());
    const int runs = 9;
    printLoad();

    // A 100,000-line report of real-looking lines.
    QList<QByteArray> report = SampleReportLines(12500);
    // Cuts the sample or pads it with empty lines, so the count is 100,000 whatever the generator
    // returns.
    report.resize(100000);
    const QString reportPath = dir.filePath(QStringLiteral("large.txt"));
    // Written once before measuring, so that the size can be printed; the save measurement then
    // overwrites the same file.
    writeReportText(reportPath, report);
    std::printf("report: %lld lines, %lld bytes\n", qlonglong(report.size()),
                qlonglong(QFileInfo(reportPath).size()));

    measure("report 100,000 lines: save", 100, runs, [&] { writeReportText(reportPath, report); });
    QList<QByteArray> loaded;
    // Clearing beforehand keeps the release of the previous run's lines out of the load time.
    measure(
        "report 100,000 lines: load", 100, runs, [&] { loaded = readReportText(reportPath); },
        [&] { loaded.clear(); });
    // Compares the result of the last load; a difference is printed but does not affect the exit
    // status.
    if (loaded != report)
        std::printf("  loaded report differs\n");

    ReportListStore listStore;
    // Connected before openList(), so that an error while opening the list is reported too.
    QObject::connect(&listStore, &ReportListStore::listError, &listStore, &Messages::error);
    listStore.openList();
    ReportWindow reportWindow(&listStore);
    reportWindow.resize(684, 447);
    reportWindow.show();
    QApplication::processEvents();
    QTableView *grid = reportWindow.reportView;
    measure(
        "report 100,000 lines: open into the grid", 100, runs,
        [&] {
            reportWindow.loadReportText(reportPath);
            // repaint() paints at once, so drawing the visible rows is part of the measured time;
            // update() would put it off until after the timer.
            grid->viewport()->repaint();
        },
        [&] {
            // Back to a single empty line, with the pending events handled here so that they do
            // not fall into the next timed run.
            reportWindow.reportLines()->setLines({QByteArray()});
            QApplication::processEvents();
        });
    // The same as the measurement above but from lines already in memory, so the gap between the
    // two is roughly the cost of reading the file.
    measure(
        "report 100,000 lines: fill the grid", 100, runs,
        [&] {
            reportWindow.reportLines()->setLines(report);
            grid->viewport()->repaint();
        },
        [&] {
            reportWindow.reportLines()->setLines({QByteArray()});
            QApplication::processEvents();
        });
    // Relies on the full report left in the grid by the last fill. It needs no reset, because each
    // run ends at the top again.
    measure("report 100,000 lines: scroll to end and back", 100, runs, [&] {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        grid->viewport()->repaint();
        grid->verticalScrollBar()->setValue(0);
        grid->viewport()->repaint();
    });

    // A 100,000-entry list.
    QList<ReportEntry> entries;
    const QDateTime start(QDate(2020, 1, 1), QTime(8, 0, 0));
    for (int i = 0; i < 100000; ++i) {
        ReportEntry e;
        // Entries lie 613 s apart, so the last one falls about 709 days after the start; the
        // product stays well within an int.
        e.cDateTime = start.addSecs(i * 613);
        // The zero-padded number makes each caption unique: i = 42 gives
        // shop_000042_0001_0030.txt.
        e.Caption = "shop_" + QByteArray::number(i).rightJustified(6, '0') + "_0001_0030.txt";
        e.FileName = reportDir().toLocal8Bit() + e.Caption;
        // Every third entry, beginning with the first, is a Summary; the two after it are Detail.
        e.sType = (i % 3) ? "Detail" : "Summary";
        entries.append(e);
    }
    ReportList big;
    big.open();
    big.setEntries(entries);
    const QString listPath = dir.filePath(QStringLiteral("fmList.txt"));
    saveListFile(big, listPath);
    std::printf("list: %d entries, %lld bytes\n", big.count(),
                qlonglong(QFileInfo(listPath).size()));
    measure("list 100,000 entries: save", 1000, runs, [&] { saveListFile(big, listPath); });
    measure("list 100,000 entries: load", 1000, runs, [&] {
        // A new list for each run, so loading starts from empty; its destruction is timed as well.
        ReportList loaded;
        loadListFile(loaded, listPath);
        if (loaded.count() != 100000)
            std::printf("  wrong count %d\n", loaded.count());
    });
    // What the upload flow does with such a list (the list file follows at once).
    listStore.reportList->setEntries(entries);
    // Handles whatever the large list has queued before the timing starts.
    QApplication::processEvents();
    int n = 0;
    measure("list 100,000 entries: add one report (+write)", 1000, runs, [&] {
        // n goes up with each call, the unmeasured one included, so the names run from new_0.txt
        // to new_9.txt and none repeats.
        listStore.addReportEntry(reportDir() + QStringLiteral("new_%1.txt").arg(n++),
                                 QStringLiteral("Detail"));
    });

    // A 10,000-line report to PDF.
    QList<QByteArray> tenThousand = report.mid(0, 10000);
    // The print takes no lines as an argument, so the window must hold the shorter report first.
    reportWindow.reportLines()->setLines(tenThousand);
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    measure("report 10,000 lines: print to PDF (2 columns)", 3000, 3, [&] {
        // An empty string means success. An error is printed, but that run's time still counts.
        const QString error = reportWindow.printReportToPdf(pdf, 2);
        if (!error.isEmpty())
            std::printf("  %s\n", qPrintable(error));
    });
    std::printf("pdf: %lld bytes\n", qlonglong(QFileInfo(pdf).size()));

    // Printed at the start and again here, so that a change of load during the measurements shows.
    printLoad();
    std::printf(g_allMet ? "all goals met\n" : "SOME GOALS MISSED\n");
    return g_allMet ? 0 : 1;
}
