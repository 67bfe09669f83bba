#include "app/ProgramWindows.h"

#include "app/CommSettingsDialog.h"
#include "app/LanguageFiles.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/UploadCommands.h"
#include "archive/ui/BurnWindow.h"
#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportListStore.h"

#include <QGuiApplication>
#include <QTableView>
#include <QWindow>

namespace fm {

ProgramWindows::ProgramWindows(SerialPort *port)
{
    // Before anything reads or shows 8-bit text (the list is loaded next).
    const QString codePageNote = CodePage::reload();
    if (!codePageNote.isEmpty())
        Messages::show(Messages::Warning, Messages::applicationTitle(), codePageNote);
    m_listStore = std::make_unique<ReportListStore>();
    m_listStore->setObjectName(QStringLiteral("dm"));
    try {
        m_listStore->openList();
    } catch (const FileError &e) {
        // The program goes on without a list (or with what could be read).
        Messages::error(e.message());
    }

    // A list change waiting for another program's lock (a deletion, a new
    // report): the windows keep painting, with the wait cursor meanwhile.
    QObject::connect(m_listStore.get(), &ReportListStore::waitingForList, m_listStore.get(),
                     [](bool waits) {
                         if (waits)
                             QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                         else
                             QGuiApplication::restoreOverrideCursor();
                     });

    m_mainWindow = std::make_unique<MainWindow>(port);
    m_commSettingsDialog = std::make_unique<CommSettingsDialog>();
    m_progressWindow = std::make_unique<ProgressWindow>();
    m_reportWindow = std::make_unique<ReportWindow>(m_listStore.get());
    m_rangeDialog = std::make_unique<RangeDialog>();
    m_burnWindow = std::make_unique<BurnWindow>();

    // The dialogs stay above the main window: a window manager otherwise
    // raises the disabled main window over the dialog the operator must
    // answer when it is clicked. Ownership stays here, not with Qt parents.
    m_mainWindow->winId();
    const QList<QWidget *> dialogs{commSettingsDialog(), progressWindow(), rangeDialog(),
                                   burnWindow()};
    for (QWidget *dialog : dialogs) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    }

    m_mainWindow->setCommSettingsDialog(commSettingsDialog());
    m_mainWindow->setProgressWindow(progressWindow());
    m_mainWindow->setReportWindow(reportWindow());
    m_mainWindow->setLanguageWindows(languageWindows());

    ReportWindow *report = reportWindow();
    registerStringGrid(report->reportView, {[report] { return report->reportViewColumnCount(); },
                                            [report](int column, const QString &text) {
                                                report->setReportViewCell(column, 0, text);
                                            }});

    // The window requests, each to the command that serves it. The receivers
    // all live as long as the report window.
    wireUploadCommands(*report, *rangeDialog(), *m_mainWindow->registerLink, *progressWindow());
    QObject::connect(report, &ReportWindow::burnRequested, burnWindow(), &BurnWindow::burnFiles);
    QObject::connect(commSettingsDialog(), &CommSettingsDialog::findRequested, mainWindow(),
                     &MainWindow::findRegisterFromDialog);
}

void ProgramWindows::wireUploadCommands(ReportWindow &report, RangeDialog &dialog,
                                        RegisterLink &bus, ProgressWindow &progress)
{
    ReportWindow *window = &report;
    RangeDialog *dlg = &dialog;
    RegisterLink *link = &bus;
    ProgressWindow *shown = &progress;
    QObject::connect(window, &ReportWindow::detailReportRequested, window,
                     [=] { runUploadCommand(UploadKind::Detail, *window, *dlg, *link, *shown); });
    QObject::connect(window, &ReportWindow::summaryReportRequested, window,
                     [=] { runUploadCommand(UploadKind::Summary, *window, *dlg, *link, *shown); });
    // Cancel on the progress window ends the link's current wait.
    QObject::connect(shown, &ProgressWindow::cancelRequested, link, &RegisterLink::abort);
}

// The report window sits inside the main window by now; going first, it
// takes itself out of there.
ProgramWindows::~ProgramWindows() = default;

QList<QWidget *> ProgramWindows::languageWindows() const
{
    return {mainWindow(),   commSettingsDialog(), progressWindow(),
            reportWindow(), rangeDialog(),        burnWindow()};
}

} // namespace fm
