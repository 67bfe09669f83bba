// Shows the report window on its own, over a report folder filled with a few
// real-looking reports. Options:
//   --dir <folder>        program folder to use (default: a fresh temporary one)
//   --screenshot <png>    grab the window once shown and quit
//   --pdf <file>          print the report on show to a PDF file and quit
//   --select              select the first and third list entries
//   --entry <n>           open list entry n (0-based) instead of the first
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "reports/ReportWindow.h"
#include "reports/demo/SampleReport.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "widgets/WidgetMessages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace fm;

// Prepares the folder, settings and list, shows the window, then lets the options act on it.
// Returns 1 when the PDF cannot be written.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FM Report demo"));
    // The main window's font, which the embedded report window inherits there.
    QFont font(QStringLiteral("MS Sans Serif"));
    // A size in pixels does not follow the screen's resolution setting as one in points would.
    font.setPixelSize(13);
    QApplication::setFont(font);
    QCommandLineParser options;
    options.addOption(
        {QStringLiteral("dir"), QStringLiteral("program folder"), QStringLiteral("dir")});
    options.addOption(
        {QStringLiteral("screenshot"), QStringLiteral("PNG to write"), QStringLiteral("png")});
    options.addOption(
        {QStringLiteral("pdf"), QStringLiteral("PDF to write"), QStringLiteral("pdf")});
    options.addOption({QStringLiteral("select"), QStringLiteral("select two entries")});
    options.addOption(
        {QStringLiteral("entry"), QStringLiteral("list entry to open"), QStringLiteral("n")});
    options.addHelpOption();
    // Ends the program by itself on --help or an unknown option, so nothing below runs then.
    options.process(app);

    // Declared before the store and the window, so it is destroyed after them, and its folder is
    // removed only when they are gone.
    QTemporaryDir temp;
    setAppDir(options.isSet(QStringLiteral("dir")) ? options.value(QStringLiteral("dir"))
                                                   : temp.path());
    loadSettings();
    installWidgetMessages();

    ReportListStore listStore;
    // Connected before openList(), so that an error signalled while opening is shown.
    QObject::connect(&listStore, &ReportListStore::listError, &listStore, &Messages::error);
    listStore.openList();
    // Samples go into an empty list only. A --dir folder that already has entries keeps them as
    // they are.
    if (listStore.reportList->count() == 0) {
        // A few saved reports, as uploads leave them.
        struct Sample
        {
            const char *name;
            const char *type;
            int closures;
            int firstZ;
        };
        const Sample samples[] = {
            {"shop_0001_0030.txt", "Detail", 30, 1},
            {"shop_0031_0060.txt", "Detail", 30, 31},
            {"year2024_0001_0120.txt", "Summary", 12, 1},
            {"kiosk_010124_310124.txt", "Detail", 25, 1},
            {"shop_0061_0120.txt", "Detail", 60, 61},
        };
        // Each entry is 7 h 2 min 11 s later than the one before: 09:15:02, then 16:17:13, and so
        // on.
        QDateTime when(QDate(2024, 3, 4), QTime(9, 15, 2));
        for (const Sample &s : samples) {
            const QString path = reportDir() + QString::fromLatin1(s.name);
            // The text is written first, so that the entry added next refers to a file already in
            // place.
            writeReportText(path, SampleReportLines(s.closures, s.firstZ));
            listStore.addReportEntry(path, QString::fromLatin1(s.type), when);
            when = when.addSecs(3600 * 7 + 131);
        }
    }

    ReportWindow reportWindow(&listStore);
    // The window only signals what the user asks for; here the requests are printed instead of
    // carried out.
    QObject::connect(&reportWindow, &ReportWindow::burnRequested, [](const QStringList &files) {
        std::printf("burn: %s\n", qPrintable(files.join(QLatin1Char(' '))));
    });
    QObject::connect(&reportWindow, &ReportWindow::detailReportRequested,
                     [] { std::printf("Detail Report pressed\n"); });
    QObject::connect(&reportWindow, &ReportWindow::summaryReportRequested,
                     [] { std::printf("Summary Report pressed\n"); });
    reportWindow.resize(684, 447);
    reportWindow.show();

    // Without --entry the value is an empty string, which toInt() turns into 0, the first entry;
    // text that is no number does the same. The entry must be current before the next call, which
    // acts as a double click on the list.
    listStore.reportList->setCurrent(options.value(QStringLiteral("entry")).toInt());
    reportWindow.reportListDoubleClicked();
    if (options.isSet(QStringLiteral("select"))) {
        // Select adds to what is selected and Rows widens it to the whole row, so the second call
        // keeps the first one's row.
        listStore.selection->select(listStore.reportList->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        listStore.selection->select(listStore.reportList->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    if (options.isSet(QStringLiteral("pdf"))) {
        // An empty string means success. Printing happens here, before the event loop starts.
        const QString error = reportWindow.printReportToPdf(options.value(QStringLiteral("pdf")),
                                                            settings().printColumns);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // With both options the program goes on, since the screenshot needs the event loop.
        if (!options.isSet(QStringLiteral("screenshot")))
            return 0;
    }
    if (options.isSet(QStringLiteral("screenshot"))) {
        // The delay gives the event loop time to lay out and paint the window. Capturing by
        // reference works because main's variables live until exec() returns.
        QTimer::singleShot(300, &reportWindow, [&] {
            reportWindow.grab().save(options.value(QStringLiteral("screenshot")));
            app.quit();
        });
    }
    return app.exec();
}
