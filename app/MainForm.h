#pragma once

#include <QList>
#include <QMainWindow>
#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;
class TCommDlg;
class TProgressForm;

namespace fm {
class TVaskIBusComm;
class SerialPort;
} // namespace fm

// The frame of the program: menu, the strip with the tool buttons and the
// "ReadOnly Mode" box, and the panel the report window lives in. It owns the
// one link component BusComm for its whole life.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // FormCreate: BusComm (on port, or the real serial port when null), the
    // four settings from SYSTEM.CFG, the link trace on.
    explicit TMainForm(fm::SerialPort *port = nullptr, QWidget *parent = nullptr);

    // The windows made at start-up after this one. reportWindow is placed into
    // pnl1 at the first show; languageForms are relabelled then (this window
    // included), in the given order.
    void setCommDlg(TCommDlg *dlg) { m_commDlg = dlg; }
    void setProgressForm(TProgressForm *form);
    void setReportWindow(QWidget *fmfrm) { m_reportWindow = fmfrm; }
    void setLanguageForms(const QList<QWidget *> &forms) { m_languageForms = forms; }

    fm::TVaskIBusComm *BusComm = nullptr; // a child of this window, released with it

    // Controls, named as the language files address them.
    QFrame *Dock971;
    QToolBar *ToolWindow971;
    QToolButton *CommBtn;
    QToolButton *TestBtn;
    QToolButton *TExitBtn;
    QCheckBox *CheckBox1;
    QFrame *pnl1;
    QWidget *BottomDock;
    QMenu *FileMenu;
    QAction *ExitItem;
    QMenu *CommMenu;
    QAction *TestItem;
    QAction *FindItem;
    QMenu *HelpMenu;
    QAction *ContentItem;
    QAction *N2;
    QAction *AboutItem;

public slots:
    void TestItemClick();
    void CommsetItemClick();
    // Searches the detected ports for the register; a chosen result opens the
    // settings dialog with it filled in.
    void FindItemClick();
    // Find pressed in the open settings dialog: the search, then the chosen
    // result into the dialog.
    void CommDlgFindClick();
    void CheckBox1Click();
    void AboutItemClick();
    void ExitItemClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    // The search with the progress window, then the result list: the chosen
    // port and rate, or false.
    bool findRegister(const QStringList &devices, QString *device, int *baudIndex);

    TCommDlg *m_commDlg = nullptr;
    TProgressForm *m_progress = nullptr;
    QWidget *m_reportWindow = nullptr;
    QList<QWidget *> m_languageForms;
    bool m_shown = false;
};
