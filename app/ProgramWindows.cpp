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

namespace {
void (*g_releaseObserver)(const QString &) = nullptr;
}

void ProgramWindows::setReleaseObserver(void (*observer)(const QString &))
{
    g_releaseObserver = observer;
}

ProgramWindows::ProgramWindows(fm::SerialPort *port)
{
    // Before anything reads or shows 8-bit text (the list is loaded next).
    fm::CodePage::reload();
    m_dm = new fm::Tdm;
    m_dm->setObjectName(QStringLiteral("dm"));
    m_created << m_dm;
    try {
        m_dm->DataModuleCreate();
    } catch (const fm::FileError &e) {
        // The program goes on without a list (or with what could be read).
        fm::Messages::error(e.message());
    }

    m_mainForm = new TMainForm(port);
    m_created << m_mainForm;
    m_commDlg = new TCommDlg;
    m_created << m_commDlg;
    m_progressForm = new TProgressForm;
    m_created << m_progressForm;
    m_reportWindow = new fm::Tfmfrm(m_dm);
    m_created << m_reportWindow;
    m_uploadDialog = new fm::TUploadReportDlg;
    m_created << m_uploadDialog;
    m_burnWindow = new fm::TBurnFrm;
    m_created << m_burnWindow;

    m_mainForm->setCommDlg(m_commDlg);
    m_mainForm->setProgressForm(m_progressForm);
    m_mainForm->setReportWindow(m_reportWindow);
    m_mainForm->setLanguageForms(languageForms());

    fm::Tfmfrm *report = m_reportWindow;
    fm::registerStringGrid(report->ReportGrid,
                           {[report] { return report->ReportGridColumnCount(); },
                            [report](int column, const QString &text) {
                                report->SetReportGridCell(column, 0, text);
                            }});

    // The window requests, each to the command that serves it. The receivers
    // all live as long as the report window.
    fm::TVaskIBusComm *bus = m_mainForm->BusComm;
    fm::TUploadReportDlg *dialog = m_uploadDialog;
    TProgressForm *progress = m_progressForm;
    QObject::connect(report, &fm::Tfmfrm::burnRequested, m_burnWindow, &fm::TBurnFrm::BurnFiles);
    QObject::connect(report, &fm::Tfmfrm::detailReportRequested, report, [=] {
        fm::RunUploadCommand(fm::UploadKind::Detail, *report, *dialog, *bus, *progress);
    });
    QObject::connect(report, &fm::Tfmfrm::summaryReportRequested, report, [=] {
        fm::RunUploadCommand(fm::UploadKind::Summary, *report, *dialog, *bus, *progress);
    });
    QObject::connect(m_commDlg, &TCommDlg::findRequested, m_mainForm, &TMainForm::CommDlgFindClick);
    // Cancel on the progress window ends the link's current wait.
    QObject::connect(progress, &TProgressForm::cancelRequested, bus, &fm::TVaskIBusComm::Abort);
}

ProgramWindows::~ProgramWindows()
{
    // The report window sits inside the main window by now; deleting it at
    // its turn takes it out of there first.
    for (int i = m_created.size() - 1; i >= 0; --i) {
        QObject *o = m_created.at(i);
        const QString name = o->objectName();
        delete o;
        if (g_releaseObserver)
            g_releaseObserver(name);
    }
}

QList<QWidget *> ProgramWindows::languageForms() const
{
    return {m_mainForm, m_commDlg, m_progressForm, m_reportWindow, m_uploadDialog, m_burnWindow};
}
