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
}

// Everything made at start-up, in this order: the report list, the main
// window (with BusComm), the settings dialog, the progress window, the report
// window, the range dialog and the burn window. Released in the reverse
// order, so the main window and BusComm go before the report list, which
// writes its file last.
class ProgramWindows
{
public:
    explicit ProgramWindows(fm::SerialPort *port = nullptr);
    ~ProgramWindows();

    TMainForm *mainForm() const { return m_mainForm; }
    TCommDlg *commDlg() const { return m_commDlg; }
    TProgressForm *progressForm() const { return m_progressForm; }
    QWidget *reportWindow() const { return m_reportWindow; }
    QWidget *uploadDialog() const { return m_uploadDialog; }
    QWidget *burnWindow() const { return m_burnWindow; }

    // The windows the language files relabel, in creation order.
    QList<QWidget *> languageForms() const;

private:
    TMainForm *m_mainForm = nullptr;
    TCommDlg *m_commDlg = nullptr;
    TProgressForm *m_progressForm = nullptr;
    QWidget *m_reportWindow = nullptr;
    QWidget *m_uploadDialog = nullptr;
    QWidget *m_burnWindow = nullptr;
    // Created first, released last (reverse order of m_created).
    QList<QObject *> m_created;
};
