#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/CommSettingsDialog.h"
#include "app/FindResultDialog.h"
#include "app/LanguageFiles.h"
#include "app/ProgressWindow.h"
#include "app/ToolImages.h"
#include "base/LanguageTexts.h"
#include "base/Messages.h"
#include "base/ReadMode.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "jobs/FindRegister.h"
#include "jobs/TestCommand.h"
#include "link/PortDiscovery.h"
#include "link/RegisterLink.h"
#include "widgets/FocusMark.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace fm {

namespace {
QToolButton *toolButton(const char *name, const QIcon &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setFixedSize(25, 21);
    markFocus(b);
    return b;
}
} // namespace

MainWindow::MainWindow(SerialPort *port, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("TARVO PLUS FM"));
    // MS Sans Serif, mapped where it is missing (installFontSubstitutes).
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(12); // a 13-pixel character cell
    setFont(f);
    resize(637, 514);

    // Menu bar; the access keys are those written in the captions.
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    exitAction = fileMenu->addAction(QStringLiteral("E&xit"));
    exitAction->setObjectName(QStringLiteral("ExitItem"));
    commMenu = menuBar()->addMenu(QStringLiteral("&Communication"));
    commMenu->setObjectName(QStringLiteral("CommMenu"));
    testAction = commMenu->addAction(QStringLiteral("&Test"));
    testAction->setObjectName(QStringLiteral("TestItem"));
    findAction = commMenu->addAction(QStringLiteral("&Find register..."));
    findAction->setObjectName(QStringLiteral("FindItem"));
    helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    contentsAction = helpMenu->addAction(QStringLiteral("&Contents"));
    contentsAction->setObjectName(QStringLiteral("ContentItem"));
    contentsAction->setVisible(false);
    helpSeparator = helpMenu->addSeparator();
    helpSeparator->setObjectName(QStringLiteral("N2"));
    helpSeparator->setText(QStringLiteral("-"));
    helpSeparator->setVisible(false);
    aboutAction = helpMenu->addAction(QStringLiteral("&About..."));
    aboutAction->setObjectName(QStringLiteral("AboutItem"));

    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolDock = new QFrame(client);
    toolDock->setObjectName(QStringLiteral("Dock971"));
    toolDock->setFixedHeight(25);
    auto *strip = new QHBoxLayout(toolDock);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->setSpacing(8);

    toolBar = new QToolBar(toolDock);
    toolBar->setObjectName(QStringLiteral("ToolWindow971"));
    toolBar->setMovable(false);
    toolBar->setFixedHeight(23);
    toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 1px solid palette(mid); "
                                          "border-radius: 2px; padding: 0px; spacing: 1px; }"));
    commButton = toolButton("CommBtn", commSettingsIcon(), toolBar);
    testButton = toolButton("TestBtn", connectionTestIcon(), toolBar);
    exitButton = toolButton("TExitBtn", exitIcon(), toolBar);
    // Icons only: the words go to the tooltip and to screen readers.
    for (auto [button, words] : {std::pair{commButton, "Settings"}, std::pair{testButton, "Test"},
                                 std::pair{exitButton, "Exit"}}) {
        button->setToolTip(QString::fromLatin1(words));
        button->setAccessibleName(QString::fromLatin1(words));
    }
    toolBar->addWidget(commButton);
    toolBar->addWidget(testButton);
    toolBar->addWidget(exitButton);
    strip->addWidget(toolBar);

    readOnlyCheck = new QCheckBox(QStringLiteral("&ReadOnly Mode"), toolDock);
    readOnlyCheck->setObjectName(QStringLiteral("CheckBox1"));
    strip->addWidget(readOnlyCheck);
    strip->addStretch(1);
    column->addWidget(toolDock);

    clientPanel = new QFrame(client);
    clientPanel->setObjectName(QStringLiteral("pnl1"));
    auto *host = new QVBoxLayout(clientPanel);
    host->setContentsMargins(0, 0, 0, 0);
    column->addWidget(clientPanel, 1);

    bottomDock = new QWidget(client);
    bottomDock->setObjectName(QStringLiteral("BottomDock"));
    bottomDock->setFixedHeight(9);
    column->addWidget(bottomDock);
    setCentralWidget(client);

    connect(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(exitButton, &QToolButton::clicked, this, &MainWindow::exitProgram);
    connect(testAction, &QAction::triggered, this, &MainWindow::runConnectionTest);
    connect(testButton, &QToolButton::clicked, this, &MainWindow::runConnectionTest);
    connect(commButton, &QToolButton::clicked, this, &MainWindow::openCommSettings);
    connect(findAction, &QAction::triggered, this, &MainWindow::findRegisterFromMenu);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(readOnlyCheck, &QCheckBox::toggled, this, &MainWindow::readOnlyToggled);

    // The link and the settings.
    registerLink = new RegisterLink(port, this);
    loadSettings();
    registerLink->traceEnabled = true;
    setReadOnlyMode(false);
}

void MainWindow::setProgressWindow(ProgressWindow *form)
{
    m_progress = form;
    if (!form)
        return;
    form->setMainWindow(this);
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        onShown();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::onShown()
{
    QList<QWidget *> forms = m_languageWindows;
    if (forms.isEmpty())
        forms.append(this);
    exchangeLanguageStrings(forms, lngFilePath());
    const QString lang = langLngPath();
    if (QFileInfo(lang).isFile())
        loadLanguageFile(forms, this, lang);

    texts().productTitle = windowTitle();
    setWindowTitle(texts().productTitle);
    Messages::setApplicationTitle(texts().productTitle);

    if (m_reportWindow) {
        m_reportWindow->setParent(clientPanel, Qt::Widget);
        clientPanel->layout()->addWidget(m_reportWindow);
        m_reportWindow->show();
    }
}

void MainWindow::runConnectionTest()
{
    if (!m_progress)
        return;
    runTestCommand(*registerLink, *m_progress);
}

void MainWindow::openCommSettings()
{
    if (m_commSettingsDialog)
        m_commSettingsDialog->execute();
}

void MainWindow::findRegisterFromDialog()
{
    if (!m_commSettingsDialog)
        return;
    QString device;
    int baudIndex = -1;
    if (findRegister(m_commSettingsDialog->portsToSearch(), &device, &baudIndex))
        m_commSettingsDialog->applyChoice(device, baudIndex);
}

bool MainWindow::findRegister(const QStringList &devices, QString *device, int *baudIndex)
{
    if (!m_progress)
        return false;
    // From inside the settings dialog the progress window must itself be
    // modal, or the dialog's modality would leave Cancel dead.
    const bool overDialog = QApplication::activeModalWidget() != nullptr;
    if (overDialog)
        m_progress->setWindowModality(Qt::ApplicationModal);
    registerLink->setBaudIndex(uint8_t(settings().baudIndex));
    const QList<PortProbe> probes = findRegisterOnPorts(*registerLink, *m_progress, devices);
    if (overDialog)
        m_progress->setWindowModality(Qt::NonModal);

    FindResultDialog results(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                               : this);
    const int chosen = results.execute(probes);
    if (chosen < 0)
        return false;
    *device = probes.at(chosen).device;
    *baudIndex = probes.at(chosen).baudIndex;
    return true;
}

void MainWindow::findRegisterFromMenu()
{
    if (!m_commSettingsDialog)
        return;
    QStringList devices;
    for (const DetectedPort &p : portLister().listPorts())
        devices << p.preferredName();
    QString device;
    int baudIndex = -1;
    if (!findRegister(devices, &device, &baudIndex))
        return;
    m_commSettingsDialog->setPendingChoice(device, baudIndex);
    m_commSettingsDialog->execute();
}

void MainWindow::readOnlyToggled()
{
    setReadOnlyMode(readOnlyCheck->isChecked());
}

void MainWindow::showAbout()
{
    AboutBox box(this);
    box.exec();
}

void MainWindow::exitProgram()
{
    close();
}

} // namespace fm
