#include "app/ProgramWindows.h"

#include "app/CommDlg.h"
#include "app/LanguageFiles.h"
#include "app/MainForm.h"
#include "app/ProgressForm.h"
#include "app/UploadCommands.h"
#include "archive/ui/BurnFrm.h"
#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "link/VaskIBus.h"
#include "reports/Fmfrm.h"
#include "reports/UploadReportDlg.h"
#include "store/Dm.h"

#include <QTableView>
#include <QWindow>

ProgramWindows::ProgramWindows(fm::SerialPort *port)
{
    // Before anything reads or shows 8-bit text (the list is loaded next).
    fm::CodePage::reload();
    m_dm = std::make_unique<fm::Tdm>();
    m_dm->setObjectName(QStringLiteral("dm"));
    try {
        m_dm->DataModuleCreate();
    } catch (const fm::FileError &e) {
        // The program goes on without a list (or with what could be read).
        fm::Messages::error(e.message());
    }

    m_mainForm = std::make_unique<TMainForm>(port);
    m_commDlg = std::make_unique<TCommDlg>();
    m_progressForm = std::make_unique<TProgressForm>();
    m_reportWindow = std::make_unique<fm::Tfmfrm>(m_dm.get());
    m_uploadDialog = std::make_unique<fm::TUploadReportDlg>();
    m_burnWindow = std::make_unique<fm::TBurnFrm>();

    // The dialogs stay above the main window: a window manager otherwise
    // raises the disabled main window over the dialog the operator must
    // answer when it is clicked. Ownership stays here, not with Qt parents.
    m_mainForm->winId();
    const QList<QWidget *> dialogs{commDlg(), progressForm(), uploadDialog(), burnWindow()};
    for (QWidget *dialog : dialogs) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(m_mainForm->windowHandle());
    }

    m_mainForm->setCommDlg(commDlg());
    m_mainForm->setProgressForm(progressForm());
    m_mainForm->setReportWindow(reportWindow());
    m_mainForm->setLanguageForms(languageForms());

    fm::Tfmfrm *report = reportWindow();
    fm::registerStringGrid(report->ReportGrid,
                           {[report] { return report->ReportGridColumnCount(); },
                            [report](int column, const QString &text) {
                                report->SetReportGridCell(column, 0, text);
                            }});

    // The window requests, each to the command that serves it. The receivers
    // all live as long as the report window.
    wireUploadCommands(*report, *uploadDialog(), *m_mainForm->BusComm, *progressForm());
    QObject::connect(report, &fm::Tfmfrm::burnRequested, burnWindow(), &fm::TBurnFrm::BurnFiles);
    QObject::connect(commDlg(), &TCommDlg::findRequested, mainForm(), &TMainForm::CommDlgFindClick);
}

void ProgramWindows::wireUploadCommands(fm::Tfmfrm &report, fm::TUploadReportDlg &dialog,
                                        fm::TVaskIBusComm &bus, TProgressForm &progress)
{
    fm::Tfmfrm *window = &report;
    fm::TUploadReportDlg *dlg = &dialog;
    fm::TVaskIBusComm *link = &bus;
    TProgressForm *shown = &progress;
    QObject::connect(window, &fm::Tfmfrm::detailReportRequested, window, [=] {
        fm::RunUploadCommand(fm::UploadKind::Detail, *window, *dlg, *link, *shown);
    });
    QObject::connect(window, &fm::Tfmfrm::summaryReportRequested, window, [=] {
        fm::RunUploadCommand(fm::UploadKind::Summary, *window, *dlg, *link, *shown);
    });
    // Cancel on the progress window ends the link's current wait.
    QObject::connect(shown, &TProgressForm::cancelRequested, link, &fm::TVaskIBusComm::Abort);
}

// The report window sits inside the main window by now; going first, it
// takes itself out of there.
ProgramWindows::~ProgramWindows() = default;

QList<QWidget *> ProgramWindows::languageForms() const
{
    return {mainForm(), commDlg(), progressForm(), reportWindow(), uploadDialog(), burnWindow()};
}
