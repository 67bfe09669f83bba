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

// The frame of the program: menu, the strip with the tool buttons and the
// "ReadOnly Mode" box, and the panel the report window lives in. The commands
// that need the register it asks for by signal; whoever creates the windows
// connects them (ProgramWindows).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    // The windows made at start-up after this one. reportWindow is placed into
    // clientPanel at the first show; languageWindows are relabelled then (this window
    // included), in the given order.
    void setReportWindow(QWidget *reportWindow) { m_reportWindow = reportWindow; }
    void setLanguageWindows(const QList<QWidget *> &forms) { m_languageWindows = forms; }

    // Whether "ReadOnly Mode" is ticked: the uploads then ask for the
    // read-only read modes. Clear at every start.
    bool readOnlyMode() const;

    // Controls; each comment gives the object name language files address it by.
    QFrame *toolDock;             // "Dock971"
    QToolBar *toolBar;            // "ToolWindow971"
    QToolButton *commButton;      // "CommBtn"
    QToolButton *testButton;      // "TestBtn"
    QToolButton *exitButton;      // "TExitBtn"
    QCheckBox *readOnlyCheck;     // "CheckBox1"
    QFrame *clientPanel;          // "pnl1"
    QWidget *bottomDock;          // "BottomDock"
    QMenu *fileMenu;              // "FileMenu"
    QAction *reportsFolderAction; // "FolderItem"
    QAction *exitAction;          // "ExitItem"
    QMenu *commMenu;              // "CommMenu"
    QAction *testAction;          // "TestItem"
    QAction *findAction;          // "FindItem"
    QMenu *helpMenu;              // "HelpMenu"
    QAction *contentsAction;      // "ContentItem"
    QAction *helpSeparator;       // "N2"
    QAction *aboutAction;         // "AboutItem"

signals:
    // The Test button or menu item: the connection test.
    void testRequested();
    // The first tool button: the communication settings dialog.
    void commSettingsRequested();
    // "Find register...": a search of the detected ports.
    void findRequested();

public slots:
    void showAbout();
    // Opens the report folder in the system's file manager.
    void showReportsFolder();
    void exitProgram();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onShown();

    QWidget *m_reportWindow = nullptr;
    QList<QWidget *> m_languageWindows;
    bool m_shown = false;
};

} // namespace fm
