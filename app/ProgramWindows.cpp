#include "app/ProgramWindows.h"

#include "app/CommSettingsDialog.h"
#include "app/FindResultDialog.h"
#include "app/LanguageFiles.h"
#include "app/MainWindow.h"
#include "app/ProgressWindow.h"
#include "app/UploadCommands.h"
#include "archive/ui/BurnWindow.h"
#include "base/CodePage.h"
#include "base/Messages.h"
#include "base/Settings.h"
#include "jobs/FindRegister.h"
#include "jobs/TestCommand.h"
#include "link/PortDiscovery.h"
#include "link/RegisterLink.h"
#include "reports/RangeDialog.h"
#include "reports/ReportWindow.h"
#include "store/ReportListStore.h"

#include <QApplication>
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
    // Every list problem, from any window or job, is one message box.
    QObject::connect(m_listStore.get(), &ReportListStore::listError, m_listStore.get(),
                     &Messages::error);
    // The program goes on without a list (or with what could be read).
    m_listStore->openList();

    // A list change waiting for another program's lock (a deletion, a new
    // report): the windows keep painting, with the wait cursor meanwhile.
    QObject::connect(m_listStore.get(), &ReportListStore::waitingForList, m_listStore.get(),
                     [](bool waits) {
                         if (waits)
                             QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                         else
                             QGuiApplication::restoreOverrideCursor();
                     });

    m_registerLink = std::make_unique<RegisterLink>(port);
    m_registerLink->traceEnabled = true;
    m_mainWindow = std::make_unique<MainWindow>();
    loadSettings();
    chooseFirstStartPort();
    m_commSettingsDialog = std::make_unique<CommSettingsDialog>();
    m_progressWindow = std::make_unique<ProgressWindow>();
    m_reportWindow = std::make_unique<ReportWindow>(m_listStore.get());
    m_rangeDialog = std::make_unique<RangeDialog>();
    m_burnWindow = std::make_unique<BurnWindow>();
    // Made once like the others, so the language files relabel it too.
    m_findResultDialog = std::make_unique<FindResultDialog>();

    // The dialogs stay above the main window: a window manager otherwise
    // raises the disabled main window over the dialog the operator must
    // answer when it is clicked. Ownership stays here, not with Qt parents.
    m_mainWindow->winId();
    const QList<QWidget *> dialogs{commSettingsDialog(), progressWindow(), rangeDialog(),
                                   burnWindow(), findResultDialog()};
    for (QWidget *dialog : dialogs) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(m_mainWindow->windowHandle());
    }

    progressWindow()->setMainWindow(mainWindow());
    m_mainWindow->setReportWindow(reportWindow());
    m_mainWindow->setLanguageWindows(languageWindows());

    ReportWindow *report = reportWindow();
    registerStringGrid(report->reportView, {[report] { return report->reportViewColumnCount(); },
                                            [report](int column, const QString &text) {
                                                report->setReportViewCell(column, 0, text);
                                            }});

    // The window requests, each to the command that serves it. The receivers
    // all live as long as the report window.
    MainWindow *main = mainWindow();
    wireUploadCommands(*report, *rangeDialog(), *m_registerLink, *progressWindow(),
                       [main] { return main->readOnlyMode(); });
    QObject::connect(report, &ReportWindow::burnRequested, burnWindow(), &BurnWindow::burnFiles);
    QObject::connect(main, &MainWindow::testRequested, main,
                     [this] { runTestCommand(*m_registerLink, *progressWindow()); });
    QObject::connect(main, &MainWindow::commSettingsRequested, commSettingsDialog(),
                     &CommSettingsDialog::execute);
    QObject::connect(main, &MainWindow::findRequested, main, [this] { findRegisterFromMenu(); });
    QObject::connect(commSettingsDialog(), &CommSettingsDialog::findRequested, main,
                     [this] { findRegisterFromDialog(); });
}

void ProgramWindows::chooseFirstStartPort()
{
    setFallbackDevice(QString(), QString());
    if (commPortSaved())
        return;
    // The default port (COM2) is missing on most machines: until the operator
    // chooses, the default entry opens the first port this one has.
    const QString comm = commNameFor(settings().portIndex);
    const QString device = resolvedDevice(portDeviceFor(comm));
    const QList<DetectedPort> ports = portLister().listPorts();
    for (const DetectedPort &p : ports) {
        if (resolvedDevice(p.device) == device)
            return;
    }
    if (!ports.isEmpty())
        setFallbackDevice(comm, ports.first().preferredName());
}

void ProgramWindows::wireUploadCommands(ReportWindow &report, RangeDialog &dialog,
                                        RegisterLink &bus, ProgressWindow &progress,
                                        std::function<bool()> readOnly)
{
    ReportWindow *window = &report;
    RangeDialog *dlg = &dialog;
    RegisterLink *link = &bus;
    ProgressWindow *shown = &progress;
    const auto upload = [=](UploadKind kind) {
        runUploadCommand(kind, *window, *dlg, *link, *shown, readOnly && readOnly());
    };
    QObject::connect(window, &ReportWindow::detailReportRequested, window,
                     [=] { upload(UploadKind::Detail); });
    QObject::connect(window, &ReportWindow::summaryReportRequested, window,
                     [=] { upload(UploadKind::Summary); });
    // Cancel on the progress window ends the link's current wait.
    QObject::connect(shown, &ProgressWindow::cancelRequested, link, &RegisterLink::abort);
}

void ProgramWindows::findRegisterFromDialog()
{
    CommSettingsDialog *dialog = commSettingsDialog();
    QString device;
    int baudIndex = -1;
    if (findRegister(dialog->portsToSearch(), &device, &baudIndex))
        dialog->applyChoice(device, baudIndex);
}

bool ProgramWindows::findRegister(const QStringList &devices, QString *device, int *baudIndex)
{
    ProgressWindow *progress = progressWindow();
    // From inside the settings dialog the progress window must itself be
    // modal, or the dialog's modality would leave Cancel dead.
    const bool overDialog = QApplication::activeModalWidget() != nullptr;
    if (overDialog)
        progress->setWindowModality(Qt::ApplicationModal);
    m_registerLink->setBaudIndex(uint8_t(settings().baudIndex));
    const QList<PortProbe> probes = findRegisterOnPorts(*m_registerLink, *progress, devices);
    if (overDialog)
        progress->setWindowModality(Qt::NonModal);

    // Above the settings dialog when asked from there.
    QWidget *over =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : mainWindow();
    FindResultDialog *results = findResultDialog();
    results->windowHandle()->setTransientParent(over->windowHandle());
    const int chosen = results->execute(probes);
    if (chosen < 0)
        return false;
    *device = probes.at(chosen).device;
    *baudIndex = probes.at(chosen).baudIndex;
    return true;
}

void ProgramWindows::findRegisterFromMenu()
{
    QStringList devices;
    for (const DetectedPort &p : portLister().listPorts())
        devices << p.preferredName();
    QString device;
    int baudIndex = -1;
    if (!findRegister(devices, &device, &baudIndex))
        return;
    commSettingsDialog()->setPendingChoice(device, baudIndex);
    commSettingsDialog()->execute();
}

// The report window sits inside the main window by now; going first, it
// takes itself out of there.
ProgramWindows::~ProgramWindows() = default;

QList<QWidget *> ProgramWindows::languageWindows() const
{
    return {mainWindow(),  commSettingsDialog(), progressWindow(),  reportWindow(),
            rangeDialog(), burnWindow(),         findResultDialog()};
}

} // namespace fm
