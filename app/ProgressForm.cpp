#include "app/ProgressForm.h"

#include "app/Label3D.h"
#include "widgets/FitText.h"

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

namespace {
// The sunken frames the three text lines sit in.
const int kLineFrameRight = 24 + 303 - 2;
const int kLineFrameHeight = 25;

QFrame *bevel(QWidget *parent, const QRect &r, QFrame::Shadow shadow)
{
    auto *f = new QFrame(parent);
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

TProgressForm::TProgressForm(QWidget *parent) : QDialog(parent, progressWindowFlags())
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("000000000"));
    setFixedSize(353, 210);
    setAutoFillBackground(true);

    // Frames first, so the texts lie above them.
    Bevel1 = bevel(this, QRect(5, 8, 344, 153), QFrame::Raised);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel2 = bevel(this, QRect(24, 24, 303, 25), QFrame::Sunken);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel3 = bevel(this, QRect(24, 56, 303, 25), QFrame::Sunken);
    Bevel3->setObjectName(QStringLiteral("Bevel3"));
    Bevel4 = bevel(this, QRect(24, 88, 304, 25), QFrame::Sunken);
    Bevel4->setObjectName(QStringLiteral("Bevel4"));

    const QFont captionFont = pixelFont(QStringLiteral("Times New Roman"), 15);
    QPalette navy = palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));

    Label3D1 = new TLabel3D(QStringLiteral("Status:"), this);
    Label3D1->setObjectName(QStringLiteral("Label3D1"));
    Label3D1->setFont(captionFont);
    Label3D1->move(32, 28);
    Label3D1->adjustSize();

    StatusLabel = new QLabel(QStringLiteral("StatusLabel"), this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setFont(pixelFont(QStringLiteral("Times New Roman"), 13));
    StatusLabel->setPalette(navy);
    StatusLabel->setAutoFillBackground(true);
    StatusLabel->move(88, 28);
    StatusLabel->adjustSize();

    Label3D2 = new TLabel3D(QStringLiteral("Current package:"), this);
    Label3D2->setObjectName(QStringLiteral("Label3D2"));
    Label3D2->setFont(captionFont);
    Label3D2->move(32, 60);
    Label3D2->adjustSize();

    CurLabel = new QLabel(QStringLiteral("123"), this);
    CurLabel->setObjectName(QStringLiteral("CurLabel"));
    CurLabel->setFont(captionFont);
    CurLabel->setPalette(navy);
    CurLabel->move(168, 60);
    CurLabel->adjustSize();

    Label3D3 = new TLabel3D(QStringLiteral("Total Packages:"), this);
    Label3D3->setObjectName(QStringLiteral("Label3D3"));
    Label3D3->setFont(captionFont);
    Label3D3->move(32, 92);
    Label3D3->adjustSize();

    TotalLabel = new QLabel(QStringLiteral("456"), this);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    TotalLabel->setFont(captionFont);
    TotalLabel->setPalette(navy);
    TotalLabel->move(160, 92);
    TotalLabel->adjustSize();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 120, 305, 15);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(50);
    ProgressBar1->setTextVisible(false);

    const QFont buttonFont = pixelFont(QStringLiteral("MS Sans Serif"), 13);
    OKBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&OK"),
                            this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setFont(buttonFont);
    OKBtn->setGeometry(58, 172, 75, 28);
    OKBtn->setDefault(true);
    OKBtn->hide();

    CancelBtn = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setFont(buttonFont);
    CancelBtn->setGeometry(126, 172, 75, 28);

    connect(OKBtn, &QPushButton::clicked, this, &TProgressForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TProgressForm::CancelBtnClick);
}

TProgressForm::~TProgressForm()
{
    if (m_ackLoop)
        m_ackLoop->quit();
}

void TProgressForm::show()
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

void TProgressForm::close()
{
    m_closingItself = true;
    QDialog::close();
    m_closingItself = false;
}

void TProgressForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TProgressForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormClose();
}

void TProgressForm::FormShow()
{
    if (m_mainForm)
        m_mainForm->setEnabled(false);
    setMargin(0);
    setProgress(0);
    m_state = fm::ProgressState::Working;
}

void TProgressForm::FormClose()
{
    if (m_mainForm)
        m_mainForm->setEnabled(true);
    // However the window went, nobody is left waiting for it.
    if (m_ackLoop)
        m_ackLoop->quit();
}

void TProgressForm::closeEvent(QCloseEvent *event)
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
            if (OKBtn->isVisible())
                OKBtnClick();
            else
                CancelBtnClick();
        },
        Qt::QueuedConnection);
}

void TProgressForm::reject()
{
    // Esc presses Cancel while Cancel is there; with an error on show it does nothing.
    if (CancelBtn->isVisible())
        CancelBtnClick();
}

void TProgressForm::ShowStatus(bool error, const QString &text)
{
    if (m_state == fm::ProgressState::Closed)
        return; // the operator has closed the window; later texts are dropped
    if (error) {
        QApplication::beep();
        ++m_beeps;
        QPalette p = StatusLabel->palette();
        p.setColor(QPalette::Window, QColor(255, 0, 0));
        StatusLabel->setPalette(p);
        StatusLabel->setText(text);
        fitLine(StatusLabel, Label3D1, 88, 24, 13);
        setWindowTitle(text);
        OKBtn->move(126, OKBtn->y()); // never moved back: OK stands where Cancel stood
        CancelBtn->hide();
        OKBtn->show();
        // Cancel may have held the focus, and with it the default: Enter is OK's.
        OKBtn->setDefault(true);
        OKBtn->setFocus();
        m_state = fm::ProgressState::ErrorWaits;
    } else {
        QPalette p = StatusLabel->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Window));
        StatusLabel->setPalette(p);
        OKBtn->hide();
        CancelBtn->show();
        StatusLabel->setText(text);
        fitLine(StatusLabel, Label3D1, 88, 24, 13);
        setWindowTitle(text);
        // The caller keeps the thread busy until its next wait.
        StatusLabel->repaint();
        m_state = fm::ProgressState::Working;
    }
}

void TProgressForm::setMargin(int total)
{
    m_margin = total;
    CurLabel->setText(QStringLiteral("0"));
    fitLine(CurLabel, Label3D2, 168, 56, 15);
    if (total > 0) {
        TotalLabel->setText(QString::number(total));
        ProgressBar1->setRange(0, total);
    } else {
        TotalLabel->setText(QStringLiteral("0"));
    }
    fitLine(TotalLabel, Label3D3, 160, 88, 15);
    ProgressBar1->setValue(0);
}

void TProgressForm::setProgress(int current)
{
    m_progress = current;
    CurLabel->setText(QString::number(current));
    fitLine(CurLabel, Label3D2, 168, 56, 15);
    // QProgressBar ignores values outside its range; the bar stays within its limits.
    ProgressBar1->setValue(qBound(ProgressBar1->minimum(), current, ProgressBar1->maximum()));
}

void TProgressForm::fitLine(QLabel *value, QLabel *caption, int x, int frameTop, int pixels)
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
    fm::stepFontDown(value, value->text(), room - 2, 8);
    value->adjustSize();
    value->setGeometry(x, frameTop + (kLineFrameHeight - value->height()) / 2,
                       qMin(value->width(), room), value->height());
}

void TProgressForm::OKBtnClick()
{
    close();
    finishByOperator();
}

void TProgressForm::CancelBtnClick()
{
    emit cancelRequested();
    close();
    finishByOperator();
}

void TProgressForm::finishByOperator()
{
    m_state = fm::ProgressState::Closed;
    if (m_ackLoop)
        m_ackLoop->quit();
}

void TProgressForm::waitForAcknowledge()
{
    if (m_state == fm::ProgressState::Closed || m_ackLoop)
        return;
    QEventLoop loop;
    m_ackLoop = &loop;
    loop.exec();
    m_ackLoop = nullptr;
}
