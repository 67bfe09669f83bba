#include "app/ProgressWindow.h"

#include "app/RaisedLabel.h"
#include "widgets/FitText.h"
#include "widgets/MakeNamed.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace fm {

namespace {
// The sunken frames the three text lines sit in.
const int kLineFrameRight = 24 + 303 - 2;
const int kLineFrameHeight = 25;

QFrame *bevel(QWidget *parent, const char *name, const QRect &r, QFrame::Shadow shadow)
{
    auto *f = makeNamed<QFrame>(name, parent);
    f->setFrameStyle(QFrame::Panel | shadow);
    f->setLineWidth(1);
    f->setGeometry(r);
    return f;
}

QFont pixelFont(const QString &family, int px, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
} // namespace

namespace {
// A title bar with no close box (nor any other). On X11 Qt asks the window
// manager for every function when a window names none, close included; the
// maximise function, which a window of fixed size cannot use, is named
// instead. Some window managers (openbox) keep a close box whatever the
// window asks: closeEvent() takes that close as the operator's answer.
Qt::WindowFlags progressWindowFlags()
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    flags |= Qt::WindowMaximizeButtonHint;
#endif
    return flags;
}
} // namespace

ProgressWindow::ProgressWindow(QWidget *parent) : QDialog(parent, progressWindowFlags())
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("000000000"));
    setFixedSize(353, 210);
    setAutoFillBackground(true);

    // Frames first, so the texts lie above them.
    m_outerBevel = bevel(this, "Bevel1", QRect(5, 8, 344, 153), QFrame::Raised);
    m_statusBevel = bevel(this, "Bevel2", QRect(24, 24, 303, 25), QFrame::Sunken);
    m_currentBevel = bevel(this, "Bevel3", QRect(24, 56, 303, 25), QFrame::Sunken);
    m_totalBevel = bevel(this, "Bevel4", QRect(24, 88, 304, 25), QFrame::Sunken);

    const QFont captionFont = pixelFont(QStringLiteral("Times New Roman"), 15);
    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));

    m_statusCaption = makeNamed<RaisedLabel>("Label3D1", QStringLiteral("Status:"), this);
    m_statusCaption->setFont(captionFont);
    m_statusCaption->move(32, 28);
    m_statusCaption->adjustSize();

    m_statusLabel = makeNamed<QLabel>("StatusLabel", QStringLiteral("StatusLabel"), this);
    m_statusLabel->setFont(pixelFont(QStringLiteral("Times New Roman"), 13));
    m_statusLabel->setPalette(navy);
    m_statusLabel->setAutoFillBackground(true);
    m_statusLabel->move(88, 28);
    m_statusLabel->adjustSize();

    m_currentCaption = makeNamed<RaisedLabel>("Label3D2", QStringLiteral("Current package:"), this);
    m_currentCaption->setFont(captionFont);
    m_currentCaption->move(32, 60);
    m_currentCaption->adjustSize();

    m_currentLabel = makeNamed<QLabel>("CurLabel", QStringLiteral("123"), this);
    m_currentLabel->setFont(captionFont);
    m_currentLabel->setPalette(navy);
    m_currentLabel->move(168, 60);
    m_currentLabel->adjustSize();

    m_totalCaption = makeNamed<RaisedLabel>("Label3D3", QStringLiteral("Total Packages:"), this);
    m_totalCaption->setFont(captionFont);
    m_totalCaption->move(32, 92);
    m_totalCaption->adjustSize();

    m_totalLabel = makeNamed<QLabel>("TotalLabel", QStringLiteral("456"), this);
    m_totalLabel->setFont(captionFont);
    m_totalLabel->setPalette(navy);
    m_totalLabel->move(160, 92);
    m_totalLabel->adjustSize();

    m_progressBar = makeNamed<QProgressBar>("ProgressBar1", this);
    // Named by the caption of what it counts, in whatever language that shows.
    m_currentCaption->setBuddy(m_progressBar);
    m_progressBar->setGeometry(24, 120, 305, 15);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(50);
    m_progressBar->setTextVisible(false);

    const QFont buttonFont = pixelFont(QStringLiteral("MS Sans Serif"), 13);
    m_okButton = makeNamed<QPushButton>("OKBtn", style()->standardIcon(QStyle::SP_DialogOkButton),
                                        QStringLiteral("&OK"), this);
    m_okButton->setFont(buttonFont);
    m_okButton->setGeometry(58, 172, 75, 28);
    m_okButton->setDefault(true);
    m_okButton->hide();

    m_cancelButton =
        makeNamed<QPushButton>("CancelBtn", style()->standardIcon(QStyle::SP_DialogCancelButton),
                               QStringLiteral("Cancel"), this);
    m_cancelButton->setFont(buttonFont);
    m_cancelButton->setGeometry(126, 172, 75, 28);

    connect(m_okButton, &QPushButton::clicked, this, &ProgressWindow::okButtonClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressWindow::cancelButtonClicked);
}

ProgressWindow::~ProgressWindow()
{
    if (m_ackLoop)
        m_ackLoop->quit();
}

void ProgressWindow::show()
{
    // Centred on the screen each time it appears.
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::show();
    // The only live window: Enter and Esc must reach it at once.
    raise();
    activateWindow();
    // The caller keeps the thread busy from here until its next wait; a
    // window mapped but not yet painted would show black all that time.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    repaint();
}

void ProgressWindow::close()
{
    m_closingItself = true;
    QDialog::close();
    m_closingItself = false;
}

void ProgressWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        onShown();
}

void ProgressWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        onHidden();
}

void ProgressWindow::onShown()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(false);
    setMargin(0);
    setProgress(0);
    m_state = ProgressState::Working;
}

void ProgressWindow::onHidden()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    // However the window went, nobody is left waiting for it.
    if (m_ackLoop)
        m_ackLoop->quit();
}

void ProgressWindow::closeEvent(QCloseEvent *event)
{
    if (m_closingItself || !isVisible()) {
        // Not QDialog's own handling, which would take a close for a rejection.
        event->accept();
        return;
    }
    // Closed from outside (the window manager's close, Alt+F4): the window
    // stays until the answer the operator meant is given, as the button on
    // show would give it: Cancel while working, OK with an error. Given once
    // this event is over, since a close from inside a close is dropped.
    event->ignore();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible())
                return;
            if (m_okButton->isVisible())
                okButtonClicked();
            else
                cancelButtonClicked();
        },
        Qt::QueuedConnection);
}

void ProgressWindow::reject()
{
    // Esc presses Cancel while Cancel is there; with an error on show it does nothing.
    if (m_cancelButton->isVisible())
        cancelButtonClicked();
}

void ProgressWindow::showStatus(bool error, const QString &text)
{
    if (m_state == ProgressState::Closed)
        return; // the operator has closed the window; later texts are dropped
    if (error) {
        QApplication::beep();
        ++m_beeps;
        QPalette p = m_statusLabel->palette();
        p.setColor(QPalette::Window, QColor(255, 0, 0));
        p.setColor(QPalette::WindowText, Qt::black); // navy on red is too dark to read
        m_statusLabel->setPalette(p);
        m_statusLabel->setText(text);
        fitLine(m_statusLabel, m_statusCaption, 88, 24, 13);
        setWindowTitle(text);
        m_okButton->move(126, m_okButton->y()); // never moved back: OK stands where Cancel stood
        // The new button first, then the focus onto it, then the old one away:
        // a screen reader hears the focus move to a button of the new name.
        m_okButton->show();
        // Cancel may have held the focus, and with it the default: Enter is OK's.
        m_okButton->setDefault(true);
        m_okButton->setFocus(Qt::OtherFocusReason);
        m_cancelButton->hide();
        m_state = ProgressState::ErrorWaits;
    } else {
        QPalette p = m_statusLabel->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Window));
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        m_statusLabel->setPalette(p);
        if (!m_cancelButton->isVisibleTo(this)) {
            m_cancelButton->show();
            m_cancelButton->setFocus(Qt::OtherFocusReason);
        }
        m_okButton->hide();
        m_statusLabel->setText(text);
        fitLine(m_statusLabel, m_statusCaption, 88, 24, 13);
        setWindowTitle(text);
        // The caller keeps the thread busy until its next wait.
        m_statusLabel->repaint();
        m_state = ProgressState::Working;
    }
}

void ProgressWindow::setMargin(int total)
{
    m_margin = total;
    m_currentLabel->setText(QStringLiteral("0"));
    fitLine(m_currentLabel, m_currentCaption, 168, 56, 15);
    if (total > 0) {
        m_totalLabel->setText(QString::number(total));
        m_progressBar->setRange(0, total);
    } else {
        m_totalLabel->setText(QStringLiteral("0"));
    }
    fitLine(m_totalLabel, m_totalCaption, 160, 88, 15);
    m_progressBar->setValue(0);
}

void ProgressWindow::setProgress(int current)
{
    m_progress = current;
    m_currentLabel->setText(QString::number(current));
    fitLine(m_currentLabel, m_currentCaption, 168, 56, 15);
    // QProgressBar ignores values outside its range; the bar stays within its limits.
    m_progressBar->setValue(qBound(m_progressBar->minimum(), current, m_progressBar->maximum()));
}

void ProgressWindow::fitLine(QLabel *value, QLabel *caption, int x, int frameTop, int pixels)
{
    // A language file's caption may be wider than the original's: the value
    // moves right of it, and a text too long for its frame steps its font
    // down rather than run past the frame.
    caption->adjustSize();
    caption->move(caption->x(), frameTop + (kLineFrameHeight - caption->height()) / 2);
    x = qMax(x, caption->geometry().right() + 6);
    const int room = kLineFrameRight - x;
    QFont f = value->font();
    f.setPixelSize(pixels);
    value->setFont(f);
    stepFontDown(value, value->text(), room - 2, 8);
    value->adjustSize();
    value->setGeometry(x, frameTop + (kLineFrameHeight - value->height()) / 2,
                       qMin(value->width(), room), value->height());
}

void ProgressWindow::okButtonClicked()
{
    close();
    finishByOperator();
}

void ProgressWindow::cancelButtonClicked()
{
    emit cancelRequested();
    close();
    finishByOperator();
}

void ProgressWindow::finishByOperator()
{
    m_state = ProgressState::Closed;
    if (m_ackLoop)
        m_ackLoop->quit();
}

void ProgressWindow::waitForAcknowledge()
{
    if (m_state == ProgressState::Closed || m_ackLoop)
        return;
    QEventLoop loop;
    m_ackLoop = &loop;
    loop.exec();
    m_ackLoop = nullptr;
}

} // namespace fm
