/*
 * Builds the main window and handles what needs no link: relabelling, the about box, the report
 * folder and leaving the program. Test, settings and search are passed on through testRequested,
 * commSettingsRequested and findRequested. The first show applies the language files, tells the
 * windows about it, fixes the program title and only then embeds the report window; that order
 * matters, so the windows must be handed over before the first show.
 */
#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/LanguageFiles.h"
#include "app/ToolImages.h"
#include "base/LanguageTexts.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "widgets/FileDialogs.h"
#include "widgets/FocusMark.h"
#include "widgets/MakeNamed.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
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
// Flat until the mouse is over it, icon only; the caller has to supply words for the tooltip and
// the accessible name.
QToolButton *toolButton(const char *name, const QIcon &icon, QWidget *parent)
{
    auto *b = makeNamed<QToolButton>(name, parent);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setFixedSize(25, 21);
    markFocus(b);
    return b;
}
} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    // Object names are the language files' addresses: this one is the section, the others are
    // keys. The Test item is read as "TestItem.Caption" from the LNG file and as "TestItem" from
    // "lang.lng". Members can be renamed freely, these strings cannot.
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
    reportsFolderAction = fileMenu->addAction(QStringLiteral("&Open report folder"));
    reportsFolderAction->setObjectName(QStringLiteral("FolderItem"));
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
    // The text makes the separator count as a captioned item, so the LNG file can address it as
    // "N2.Caption".
    helpSeparator->setText(QStringLiteral("-"));
    helpSeparator->setVisible(false);
    aboutAction = helpMenu->addAction(QStringLiteral("&About..."));
    aboutAction->setObjectName(QStringLiteral("AboutItem"));

    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolDock = makeNamed<QFrame>("Dock971", client);
    toolDock->setFixedHeight(25);
    auto *strip = new QHBoxLayout(toolDock);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->setSpacing(8);

    toolBar = makeNamed<QToolBar>("ToolWindow971", toolDock);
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
        // Needed for translation too: the LNG file replaces a hint only where one is already set.
        // If "lang.lng" has no hint for a button, its tooltip becomes empty but the accessible
        // name set here stays.
        button->setToolTip(QString::fromLatin1(words));
        button->setAccessibleName(QString::fromLatin1(words));
    }
    toolBar->addWidget(commButton);
    toolBar->addWidget(testButton);
    toolBar->addWidget(exitButton);
    strip->addWidget(toolBar);

    readOnlyCheck = makeNamed<QCheckBox>("CheckBox1", QStringLiteral("&ReadOnly Mode"), toolDock);
    strip->addWidget(readOnlyCheck);
    strip->addStretch(1);
    column->addWidget(toolDock);

    clientPanel = makeNamed<QFrame>("pnl1", client);
    // Empty until onShown adds the report window through this layout, which therefore has to exist
    // by then.
    auto *host = new QVBoxLayout(clientPanel);
    host->setContentsMargins(0, 0, 0, 0);
    column->addWidget(clientPanel, 1);

    bottomDock = makeNamed<QWidget>("BottomDock", client);
    bottomDock->setFixedHeight(9);
    column->addWidget(bottomDock);
    setCentralWidget(client);

    connect(exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(exitButton, &QToolButton::clicked, this, &MainWindow::exitProgram);
    connect(testAction, &QAction::triggered, this, &MainWindow::testRequested);
    connect(testButton, &QToolButton::clicked, this, &MainWindow::testRequested);
    connect(commButton, &QToolButton::clicked, this, &MainWindow::commSettingsRequested);
    connect(findAction, &QAction::triggered, this, &MainWindow::findRequested);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    connect(reportsFolderAction, &QAction::triggered, this, &MainWindow::showReportsFolder);
}

// The check box itself holds the state, so there is no second copy to keep in step; it starts as
// false.
bool MainWindow::readOnlyMode() const
{
    return readOnlyCheck->isChecked();
}

// Does the one-time work on the first show made by the program itself. Later shows, and those the
// window system causes, go straight to the base class.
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
    // With no windows handed over, the main window alone is relabelled.
    if (forms.isEmpty())
        forms.append(this);
    exchangeLanguageStrings(forms, lngFilePath());
    const QString lang = langLngPath();
    // The check is needed because loadLanguageFile empties the captions whose keys it cannot find;
    // run on an absent file, it would blank the windows instead of leaving the LNG texts.
    if (QFileInfo(lang).isFile())
        loadLanguageFile(forms, this, lang);
    // Windows that show one text in two places (a label saying a drop-down's
    // name) take up the new one.
    for (QWidget *form : std::as_const(forms)) {
        // Sent after both files, so that handlers see the final texts. sendEvent returns once the
        // event is handled, which is why it can live on the stack; a posted one would have to be
        // on the heap.
        QEvent changed(QEvent::LanguageChange);
        QCoreApplication::sendEvent(form, &changed);
    }

    // The LNG file can change this caption, "lang.lng" cannot, so the product title is the LNG one
    // or, without it, the built-in one.
    texts().productTitle = windowTitle();
    setWindowTitle(texts().productTitle);
    Messages::setApplicationTitle(texts().productTitle);

    // Embedded after the relabelling on purpose. As a child of the panel its parts would also be
    // collected for this window and looked up in the section "MainForm", where missing keys would
    // empty them.
    if (m_reportWindow) {
        m_reportWindow->setParent(clientPanel, Qt::Widget);
        clientPanel->layout()->addWidget(m_reportWindow);
        m_reportWindow->show();
    }
}

void MainWindow::showAbout()
{
    AboutBox box(this);
    box.exec();
}

void MainWindow::showReportsFolder()
{
    // mkpath also creates missing parent folders and accepts one that already exists, so repeated
    // calls do no harm.
    const QString folder = reportDir();
    // Made when the list opened; made here if that failed, so there is a
    // folder to show (a failure to make it is what the box then says).
    QDir().mkpath(folder);
    // A false result covers a folder that could not be made as well as one that could not be
    // opened; the warning names the path with the platform's separators.
    if (!FileDialogs::showFolder(folder))
        Messages::show(Messages::Warning, Messages::applicationTitle(),
                       formatText(texts().mainWindowTexts[MainWindowText::FolderNotOpened],
                                  {QDir::toNativeSeparators(folder)}));
}

// Serves the menu item and the tool button; closing goes through the window's normal close event.
void MainWindow::exitProgram()
{
    close();
}

} // namespace fm
