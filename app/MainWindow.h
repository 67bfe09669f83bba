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

namespace fm {
class CommSettingsDialog;
class ProgressWindow;
class RegisterLink;
class SerialPort;

// The frame of the program: menu, the strip with the tool buttons and the
// "ReadOnly Mode" box, and the panel the report window lives in. It owns the
// one link component registerLink for its whole life.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Creates registerLink (on port, or the real serial port when null), reads the
    // four settings from SYSTEM.CFG, the link trace on.
    explicit MainWindow(SerialPort *port = nullptr, QWidget *parent = nullptr);

    // The windows made at start-up after this one. reportWindow is placed into
    // clientPanel at the first show; languageWindows are relabelled then (this window
    // included), in the given order.
    void setCommSettingsDialog(CommSettingsDialog *dlg) { m_commSettingsDialog = dlg; }
    void setProgressWindow(ProgressWindow *form);
    void setReportWindow(QWidget *reportWindow) { m_reportWindow = reportWindow; }
    void setLanguageWindows(const QList<QWidget *> &forms) { m_languageWindows = forms; }

    RegisterLink *registerLink = nullptr; // a child of this window, released with it

    // Controls; each comment gives the object name language files address it by.
    QFrame *toolDock;         // "Dock971"
    QToolBar *toolBar;        // "ToolWindow971"
    QToolButton *commButton;  // "CommBtn"
    QToolButton *testButton;  // "TestBtn"
    QToolButton *exitButton;  // "TExitBtn"
    QCheckBox *readOnlyCheck; // "CheckBox1"
    QFrame *clientPanel;      // "pnl1"
    QWidget *bottomDock;      // "BottomDock"
    QMenu *fileMenu;          // "FileMenu"
    QAction *exitAction;      // "ExitItem"
    QMenu *commMenu;          // "CommMenu"
    QAction *testAction;      // "TestItem"
    QAction *findAction;      // "FindItem"
    QMenu *helpMenu;          // "HelpMenu"
    QAction *contentsAction;  // "ContentItem"
    QAction *helpSeparator;   // "N2"
    QAction *aboutAction;     // "AboutItem"

public slots:
    void runConnectionTest();
    void openCommSettings();
    // Searches the detected ports for the register; a chosen result opens the
    // settings dialog with it filled in.
    void findRegisterFromMenu();
    // Find pressed in the open settings dialog: the search, then the chosen
    // result into the dialog.
    void findRegisterFromDialog();
    void readOnlyToggled();
    void showAbout();
    void exitProgram();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onShown();
    // The search with the progress window, then the result list: the chosen
    // port and rate, or false.
    bool findRegister(const QStringList &devices, QString *device, int *baudIndex);

    CommSettingsDialog *m_commSettingsDialog = nullptr;
    ProgressWindow *m_progress = nullptr;
    QWidget *m_reportWindow = nullptr;
    QList<QWidget *> m_languageWindows;
    bool m_shown = false;
};

} // namespace fm
