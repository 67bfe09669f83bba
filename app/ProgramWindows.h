#pragma once

#include <QList>
#include <memory>

class QWidget;
class TCommDlg;
class TMainForm;
class TProgressForm;

namespace fm {
class SerialPort;
class TVaskIBusComm;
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

    fm::Tdm *dataModule() const { return m_dm.get(); }
    TMainForm *mainForm() const { return m_mainForm.get(); }
    TCommDlg *commDlg() const { return m_commDlg.get(); }
    TProgressForm *progressForm() const { return m_progressForm.get(); }
    fm::Tfmfrm *reportWindow() const { return m_reportWindow.get(); }
    fm::TUploadReportDlg *uploadDialog() const { return m_uploadDialog.get(); }
    fm::TBurnFrm *burnWindow() const { return m_burnWindow.get(); }

    // The windows the language files relabel, in creation order.
    QList<QWidget *> languageForms() const;

    // The report window's Detail and Summary requests to their upload
    // commands, and the progress window's Cancel to the link's Abort. The
    // dialog, link and progress window must live as long as the report window.
    static void wireUploadCommands(fm::Tfmfrm &report, fm::TUploadReportDlg &dialog,
                                   fm::TVaskIBusComm &bus, TProgressForm &progress);

private:
    // Declared in creation order: members go in the reverse order.
    std::unique_ptr<fm::Tdm> m_dm;
    std::unique_ptr<TMainForm> m_mainForm;
    std::unique_ptr<TCommDlg> m_commDlg;
    std::unique_ptr<TProgressForm> m_progressForm;
    std::unique_ptr<fm::Tfmfrm> m_reportWindow;
    std::unique_ptr<fm::TUploadReportDlg> m_uploadDialog;
    std::unique_ptr<fm::TBurnFrm> m_burnWindow;
};
