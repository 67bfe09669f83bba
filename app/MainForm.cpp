/*
 * Builds the main window and carries out its commands. The constructor lays out the controls,
 * connects them and creates the link; the first show applies the language files and takes in the
 * report window, so the setters for both must be called before it. Menu items and tool buttons
 * then lead to the link test, the settings dialog or the register search, whose chosen port and
 * rate end up in that dialog. Commands that need the progress window or the settings dialog do
 * nothing while it is not set.
 */
#include "app/MainForm.h"

#include "app/AboutBox.h"
#include "app/CommDlg.h"
#include "app/FindResultDlg.h"
#include "app/LanguageFiles.h"
#include "app/ProgressForm.h"
#include "app/ToolImages.h"
#include "base/LanguageTexts.h"
#include "base/Messages.h"
#include "base/ReadMode.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "jobs/FindRegister.h"
#include "jobs/TestCommand.h"
#include "link/PortDiscovery.h"
#include "link/VaskIBus.h"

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

namespace {
// The name becomes the object name, which is how the language files find the button. The fixed
// size leaves 9 pixels across and 5 down around the 16-pixel icon.
QToolButton *toolButton(const char *name, const QIcon &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setFixedSize(25, 21);
    return b;
}
} // namespace

TMainForm::TMainForm(fm::SerialPort *port, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("TARVO PLUS FM"));
    // MS Sans Serif, mapped where it is missing (installFontSubstitutes).
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(12); // a 13-pixel character cell
    setFont(f);
    resize(637, 514);

    // Menu bar; the access keys are those written in the captions.
    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    ExitItem = FileMenu->addAction(QStringLiteral("E&xit"));
    ExitItem->setObjectName(QStringLiteral("ExitItem"));
    CommMenu = menuBar()->addMenu(QStringLiteral("&Communication"));
    CommMenu->setObjectName(QStringLiteral("CommMenu"));
    TestItem = CommMenu->addAction(QStringLiteral("Test"));
    TestItem->setObjectName(QStringLiteral("TestItem"));
    FindItem = CommMenu->addAction(QStringLiteral("&Find register..."));
    FindItem->setObjectName(QStringLiteral("FindItem"));
    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    ContentItem = HelpMenu->addAction(QStringLiteral("&Contents"));
    ContentItem->setObjectName(QStringLiteral("ContentItem"));
    // Hidden, yet it keeps its object name and caption, so it remains an ordinary named part of
    // the window.
    ContentItem->setVisible(false);
    N2 = HelpMenu->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    N2->setText(QStringLiteral("-"));
    N2->setVisible(false);
    AboutItem = HelpMenu->addAction(QStringLiteral("&About..."));
    AboutItem->setObjectName(QStringLiteral("AboutItem"));

    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Dock971 = new QFrame(client);
    Dock971->setObjectName(QStringLiteral("Dock971"));
    Dock971->setFixedHeight(25);
    auto *strip = new QHBoxLayout(Dock971);
    strip->setContentsMargins(2, 1, 2, 1);
    strip->setSpacing(8);

    ToolWindow971 = new QToolBar(Dock971);
    ToolWindow971->setObjectName(QStringLiteral("ToolWindow971"));
    ToolWindow971->setMovable(false);
    // Fits the strip exactly: 23 pixels plus the margins of 1 above and below make the 25 of
    // Dock971.
    ToolWindow971->setFixedHeight(23);
    ToolWindow971->setStyleSheet(
        QStringLiteral("QToolBar { border: 1px solid palette(mid); "
                       "border-radius: 2px; padding: 0px; spacing: 1px; }"));
    CommBtn = toolButton("CommBtn", fm::commSettingsIcon(), ToolWindow971);
    TestBtn = toolButton("TestBtn", fm::connectionTestIcon(), ToolWindow971);
    TExitBtn = toolButton("TExitBtn", fm::exitIcon(), ToolWindow971);
    ToolWindow971->addWidget(CommBtn);
    ToolWindow971->addWidget(TestBtn);
    ToolWindow971->addWidget(TExitBtn);
    strip->addWidget(ToolWindow971);

    CheckBox1 = new QCheckBox(QStringLiteral("ReadOnly Mode"), Dock971);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    strip->addWidget(CheckBox1);
    strip->addStretch(1);
    column->addWidget(Dock971);

    pnl1 = new QFrame(client);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    // This layout starts empty but must exist, since FormShow adds the report window through
    // pnl1->layout().
    auto *host = new QVBoxLayout(pnl1);
    host->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives pnl1 all the height the fixed rows leave: in a client area of 490
    // pixels it gets 490 - 25 - 9 = 456.
    column->addWidget(pnl1, 1);

    BottomDock = new QWidget(client);
    BottomDock->setObjectName(QStringLiteral("BottomDock"));
    BottomDock->setFixedHeight(9);
    column->addWidget(BottomDock);
    setCentralWidget(client);

    connect(ExitItem, &QAction::triggered, this, &TMainForm::ExitItemClick);
    connect(TExitBtn, &QToolButton::clicked, this, &TMainForm::ExitItemClick);
    connect(TestItem, &QAction::triggered, this, &TMainForm::TestItemClick);
    connect(TestBtn, &QToolButton::clicked, this, &TMainForm::TestItemClick);
    connect(CommBtn, &QToolButton::clicked, this, &TMainForm::CommsetItemClick);
    connect(FindItem, &QAction::triggered, this, &TMainForm::FindItemClick);
    connect(AboutItem, &QAction::triggered, this, &TMainForm::AboutItemClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TMainForm::CheckBox1Click);

    // FormCreate
    BusComm = new fm::TVaskIBusComm(port, this);
    fm::loadSettings();
    BusComm->TraceEnabled = -1;
    // The box starts unticked and toggled fires on a change, so the matching mode has to be set
    // here once.
    fm::setReadOnlyMode(false);
}

// Null is accepted and detaches the progress window; the test and the search then return at once.
// A real form is also given a pointer back to this window.
void TMainForm::setProgressForm(TProgressForm *form)
{
    m_progress = form;
    if (!form)
        return;
    form->setMainForm(this);
}

// Runs FormShow once, before the base class handles the event. Spontaneous events come from the
// window system, for instance when a minimised window is restored, and are not a first show. The
// flag is set before the call so that a show event arriving during FormShow cannot start it again.
void TMainForm::showEvent(QShowEvent *event)
{
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TMainForm::FormShow()
{
    QList<QWidget *> forms = m_languageForms;
    if (forms.isEmpty())
        forms.append(this);
    // The order matters: the LNG file goes first and "lang.lng" over it, so where both set a text
    // the second one stays.
    fm::ExchangeLanguageStrings(forms, fm::lngFilePath());
    const QString lang = fm::langLngPath();
    if (QFileInfo(lang).isFile())
        fm::LoadLanguageFile(forms, this, lang);

    // Read after the language files, so that a translated caption also becomes the title of the
    // message boxes.
    fm::texts().ProductTitle = windowTitle();
    setWindowTitle(fm::texts().ProductTitle);
    fm::Messages::setApplicationTitle(fm::texts().ProductTitle);

    if (m_reportWindow) {
        // Qt::Widget drops the window flags, turning a separate window into a plain child of the
        // panel. Changing the parent hides a widget, hence the show() below.
        m_reportWindow->setParent(pnl1, Qt::Widget);
        pnl1->layout()->addWidget(m_reportWindow);
        m_reportWindow->show();
    }
}

void TMainForm::TestItemClick()
{
    if (!m_progress)
        return;
    fm::RunTestCommand(*BusComm, *m_progress);
}

void TMainForm::CommsetItemClick()
{
    if (m_commDlg)
        m_commDlg->Execute();
}

// The dialog is already open here, so the result is applied to it directly; FindItemClick stores
// it and then opens the dialog. A cancelled search leaves the dialog as it was.
void TMainForm::CommDlgFindClick()
{
    if (!m_commDlg)
        return;
    QString device;
    int baudIndex = -1;
    if (findRegister(m_commDlg->portsToSearch(), &device, &baudIndex))
        m_commDlg->applyChoice(device, baudIndex);
}

// Writes device and baudIndex just before returning true. On false, whether the progress window is
// not set, nothing answered or the list was closed, both keep the caller's values.
bool TMainForm::findRegister(const QStringList &devices, QString *device, int *baudIndex)
{
    if (!m_progress)
        return false;
    // From inside the settings dialog the progress window must itself be
    // modal, or the dialog's modality would leave Cancel dead.
    const bool overDialog = QApplication::activeModalWidget() != nullptr;
    // Qt ignores a change of modality on a visible window, so this has to come before the search
    // shows it.
    if (overDialog)
        m_progress->setWindowModality(Qt::ApplicationModal);
    // Each search begins with the link set to the saved rate, whatever was set on it before.
    BusComm->SetBaudRate(uint8_t(fm::settings().BaudIndex));
    const QList<fm::PortProbe> probes = fm::FindRegister(*BusComm, *m_progress, devices);
    // The same progress window serves the link test, so the modality must not outlast this search.
    if (overDialog)
        m_progress->setWindowModality(Qt::NonModal);

    // Inside the settings dialog the list needs that dialog as its parent to stay above it; from
    // the menu the main window takes that part.
    TFindResultDlg results(QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                             : this);
    const int chosen = results.Execute(probes);
    if (chosen < 0)
        return false;
    *device = probes.at(chosen).device;
    *baudIndex = probes.at(chosen).baudIndex;
    return true;
}

void TMainForm::FindItemClick()
{
    // Without the settings dialog a result would have nowhere to go, so the ports are not even
    // listed.
    if (!m_commDlg)
        return;
    QStringList devices;
    for (const fm::DetectedPort &p : fm::portLister().listPorts())
        devices << p.preferredName();
    QString device;
    int baudIndex = -1;
    if (!findRegister(devices, &device, &baudIndex))
        return;
    m_commDlg->setPendingChoice(device, baudIndex);
    m_commDlg->Execute();
}

// Connected to toggled, so it follows a change made by mouse, keyboard or code alike.
void TMainForm::CheckBox1Click()
{
    fm::setReadOnlyMode(CheckBox1->isChecked());
}

void TMainForm::AboutItemClick()
{
    TAboutBox box(this);
    box.exec();
}

// close() sends a close event, as the title bar's button does, so both ways out take one path.
void TMainForm::ExitItemClick()
{
    close();
}
