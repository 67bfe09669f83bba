#include "ProgramWindows.h"

#include "CommDlg.h"
#include "MainForm.h"
#include "ProgressForm.h"
#include "UploadReportDlg.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// Stands for a window whose own code is not in this build yet.
QWidget *placeholder(const char *name, const QString &caption, bool dialog)
{
    auto *w = new QWidget(nullptr, dialog ? Qt::Dialog : Qt::Window);
    w->setObjectName(QLatin1String(name));
    w->setWindowTitle(caption);
    auto *l = new QVBoxLayout(w);
    l->addWidget(new QLabel(caption, w), 0, Qt::AlignCenter);
    return w;
}
} // namespace

ProgramWindows::ProgramWindows(fm::SerialPort *port)
{
    m_mainForm = new TMainForm(port);
    m_created << m_mainForm;
    m_commDlg = new TCommDlg;
    m_created << m_commDlg;
    m_progressForm = new TProgressForm;
    m_created << m_progressForm;
    m_reportWindow = placeholder("fmfrm", QStringLiteral("fmfrm"), false);
    m_created << m_reportWindow;
    m_uploadDialog = new fm::TUploadReportDlg;
    m_created << m_uploadDialog;
    m_burnWindow = placeholder("BurnFrm", QStringLiteral("Burn"), true);
    m_created << m_burnWindow;

    m_mainForm->setCommDlg(m_commDlg);
    m_mainForm->setProgressForm(m_progressForm);
    m_mainForm->setReportWindow(m_reportWindow);
    m_mainForm->setLanguageForms(languageForms());
}

ProgramWindows::~ProgramWindows()
{
    // The report window may sit inside the main window by now; deleting it
    // first takes it out of there.
    for (int i = m_created.size() - 1; i >= 0; --i)
        delete m_created.at(i);
}

QList<QWidget *> ProgramWindows::languageForms() const
{
    return {m_mainForm, m_commDlg, m_progressForm, m_reportWindow, m_uploadDialog, m_burnWindow};
}
