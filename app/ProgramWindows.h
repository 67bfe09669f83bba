#pragma once

#include <QList>
#include <memory>

class QObject;
class QWidget;
class TCommDlg;
class TMainForm;
class TProgressForm;

namespace fm {
class SerialPort;
class Tdm;
class Tfmfrm;
class TUploadReportDlg;
class TBurnFrm;
} // namespace fm

// Everything made at start-up, in this order: the report list data module,
// the main window (with BusComm), the settings dialog, the progress window,
// the report window, the range dialog and the burn window. Released in the
// reverse order, so the main window and BusComm go before the data module,
// which writes the report list last.
class ProgramWindows
{
public:
    explicit ProgramWindows(fm::SerialPort *port = nullptr);
    ~ProgramWindows();

    fm::Tdm *dataModule() const { return m_dm; }
    TMainForm *mainForm() const { return m_mainForm; }
    TCommDlg *commDlg() const { return m_commDlg; }
    TProgressForm *progressForm() const { return m_progressForm; }
    fm::Tfmfrm *reportWindow() const { return m_reportWindow; }
    fm::TUploadReportDlg *uploadDialog() const { return m_uploadDialog; }
    fm::TBurnFrm *burnWindow() const { return m_burnWindow; }

    // The windows the language files relabel, in creation order.
    QList<QWidget *> languageForms() const;

    // Called with the name of each object as it is released (tests).
    static void setReleaseObserver(void (*observer)(const QString &name));

private:
    fm::Tdm *m_dm = nullptr;
    TMainForm *m_mainForm = nullptr;
    TCommDlg *m_commDlg = nullptr;
    TProgressForm *m_progressForm = nullptr;
    fm::Tfmfrm *m_reportWindow = nullptr;
    fm::TUploadReportDlg *m_uploadDialog = nullptr;
    fm::TBurnFrm *m_burnWindow = nullptr;
    QList<QObject *> m_created; // released in the reverse order
};
