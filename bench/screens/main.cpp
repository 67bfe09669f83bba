// Shows each window of the program as the operator sees it and saves a PNG of
// it, window frame included, into the folder given as the first argument; the
// second argument is appended to every file name (say "-greek"). Runs in its
// own program folder, where the caller has put SYSTEM.CFG, reports and a
// lang.lng if wanted.

#include "app/AboutBox.h"
#include "app/Application.h"
#include "app/CommSettingsDialog.h"
#include "app/Fonts.h"
#include "app/MainWindow.h"
#include "app/ProgramWindows.h"
#include "app/ProgressWindow.h"
#include "archive/ui/BurnWindow.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportList.h"
#include "store/ReportListStore.h"
#include "widgets/WidgetMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

using namespace fm;

namespace {
QString g_dir;
QString g_suffix;
bool g_failed = false;

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

void snap(QWidget *w, const QString &name)
{
    if (!w->isVisible())
        w->show();
    w->raise();
    w->activateWindow();
    // The window manager maps and frames a window in its own time.
    QElapsedTimer wait;
    wait.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed() &&
             w->windowHandle()->frameGeometry() != w->windowHandle()->geometry()) &&
           wait.elapsed() < 5000)
        settle(50);
    settle(700);
    // The platform window asks the window manager for the frame each time.
    const QRect frame = w->windowHandle()->frameGeometry();
    if (frame.width() < 10 || frame.height() < 10 || !w->windowHandle()->isExposed() ||
        frame == w->windowHandle()->geometry()) {
        std::fprintf(stderr, "%s: the window is not on the screen\n", qPrintable(name));
        g_failed = true;
        return;
    }
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString file = QDir(g_dir).filePath(name + g_suffix + QStringLiteral(".png"));
    if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        g_failed = true;
    } else
        std::printf("%s\n", qPrintable(file));
}
} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    fm::initAppDirFromProgram();
    fm::Messages::setApplicationTitle(QStringLiteral("Korvel Manager"));
    fm::installWidgetMessages();
    fm::installFontSubstitutes();
    const QStringList args = app.arguments();
    g_dir = args.value(1, QStringLiteral("."));
    g_suffix = args.value(2);

    ProgramWindows w;
    MainWindow *main = w.mainWindow();
    main->show();
    settle(300);
    if (QScreen *s = main->screen())
        main->move(s->availableGeometry().center() - main->rect().center());

    // A listed report opened, as by a double-click on its row.
    fm::ReportListStore *listStore = w.listStore();
    if (listStore->reportList->count() > 0) {
        listStore->reportList->setCurrent(0);
        w.reportWindow()->reportListDoubleClicked();
        w.reportWindow()->reportListView->selectRow(0);
    }
    snap(main, QStringLiteral("main-window"));

    CommSettingsDialog *comm = w.commSettingsDialog();
    snap(comm, QStringLiteral("settings"));
    comm->hide();

    ProgressWindow *progress = w.progressWindow();
    const fm::BuiltinTexts &t = fm::texts();
    progress->show();
    // As the upload shows page 5 of a report: the flow sets the total to 1
    // once and counts the pages received, so the bar stands full.
    progress->showStatus(false, t.uploadText);
    progress->setMargin(1);
    progress->setProgress(5);
    snap(progress, QStringLiteral("progress-upload"));
    // The connection and read-only stops come before any page: the flow has
    // set both counters to 0 at its start.
    progress->setMargin(0);
    progress->showStatus(true, t.connectText + QStringLiteral("...") + t.errorText);
    snap(progress, QStringLiteral("progress-error"));
    progress->showStatus(true, t.readOnlyText);
    snap(progress, QStringLiteral("progress-readonly"));
    progress->close();

    {
        AboutBox about(main);
        snap(&about, QStringLiteral("about"));
    }

    fm::RangeDialog *range = w.rangeDialog();
    range->setRangeTypeIndex(0);
    snap(range, QStringLiteral("range-z"));
    range->setRangeTypeIndex(1);
    snap(range, QStringLiteral("range-date"));
    range->hide();

    // "Burn" with the selected report: the window is modal, so the picture
    // is taken from inside its loop.
    fm::BurnWindow *burn = w.burnWindow();
    QTimer::singleShot(0, burn, [burn] {
        snap(burn, QStringLiteral("burn"));
        burn->reject();
    });
    w.reportWindow()->burnButtonClicked();

    const auto &b = t.burnWindowTexts;
    {
        std::unique_ptr<QMessageBox> box(
            fm::makeMessageBox(fm::Messages::Information, b[fm::BurnText::InformationCaption],
                               w.reportWindow()->deleteQuestion(), fm::Messages::OkCancel, main));
        snap(box.get(), QStringLiteral("box-delete"));
    }
    {
        std::unique_ptr<QMessageBox> box(fm::makeMessageBox(
            fm::Messages::Critical, fm::Messages::applicationTitle(),
            t.openErrorText + QStringLiteral("COM0!\r\n") + t.messageText +
                QStringLiteral("\r\n\r\n") + t.linkTexts[fm::LinkText::NoPortChosen],
            fm::Messages::Ok, main));
        snap(box.get(), QStringLiteral("box-port"));
    }
    return g_failed ? 1 : 0;
}
