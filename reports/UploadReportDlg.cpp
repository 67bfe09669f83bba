/*
 * Collects a report name and either a Z range or a date range in a modal dialog and hands them on
 * as an UploadRange. The constructor lays the controls out at fixed positions, and each showing
 * runs fitTexts() to make room for the texts they hold by then. BitBtn1Click() composes and checks
 * the file name and accepts the dialog; Execute() then fills in the other fields of the shared
 * m_range.
 */
#include "reports/UploadReportDlg.h"

#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "widgets/FitText.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>

namespace fm {

namespace {
template <class W> W *make(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = make<QLabel>(parent, name);
    l->setText(text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &text, int maxLength, QRect rect)
{
    auto *e = make<QLineEdit>(parent, name);
    e->setText(text);
    e->setMaxLength(maxLength);
    e->setGeometry(rect);
    return e;
}

// Works on its own copy, so the label keeps its shortcut: "File &Name" gives "File Name".
QString withoutAccel(QString text)
{
    return text.remove(QLatin1Char('&'));
}
} // namespace

TUploadReportDlg::TUploadReportDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("UploadReportDlg"));
    setWindowTitle(QStringLiteral("Upload report"));
    setFixedSize(330, 204);

    RangeTypeRG = new TRadioGroup(
        QString(), {QStringLiteral("Z range"), QStringLiteral("Date range")}, 2, this);
    RangeTypeRG->setObjectName(QStringLiteral("RangeTypeRG"));
    RangeTypeRG->setGeometry(8, 0, 217, 33);
    RangeTypeZ = RangeTypeRG->button(0);
    RangeTypeDate = RangeTypeRG->button(1);
    connect(RangeTypeRG, &TRadioGroup::itemIndexChanged, this, [this] { RangeTypeRGClick(); });

    edt1 = edit(this, "edt1", QString(), 32767, QRect(73, 42, 114, 21));
    // Right-aligned: the label ends just before the name edit, whatever its text.
    FileName = make<QLabel>(this, "FileName");
    FileName->setText(QStringLiteral("File Name"));
    FileName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FileName->setGeometry(0, 45, 70, FileName->sizeHint().height());

    Notebook1 = make<QStackedWidget>(this, "Notebook1");
    Notebook1->setGeometry(8, 72, 217, 65);
    auto *zPage = make<QWidget>(Notebook1, "ZCount");
    auto *datePage = make<QWidget>(Notebook1, "Date");
    // Page 0 must be the Z page and page 1 the date page, because RangeTypeRGClick() uses the
    // radio index as the page index.
    Notebook1->addWidget(zPage);
    Notebook1->addWidget(datePage);

    Label1 = label(zPage, "Label1", QStringLiteral("FROM:"), 8, 12);
    ZCountFromEdit = edit(zPage, "ZCountFromEdit", QStringLiteral("1"), 4, QRect(48, 8, 57, 21));
    Label2 = label(zPage, "Label2", QStringLiteral("TO:"), 8, 40);
    ZCountToEdit = edit(zPage, "ZCountToEdit", QStringLiteral("1"), 4, QRect(48, 36, 57, 21));
    ZCountEndCheck = make<QCheckBox>(zPage, "ZCountEndCheck");
    ZCountEndCheck->setText(QStringLiteral("End"));
    ZCountEndCheck->move(120, 40);
    // Hidden and unchecked from the start, so Execute() reports ZToEnd as false unless other code
    // ticks the box.
    ZCountEndCheck->hide();

    Label3 = label(datePage, "Label3", QStringLiteral("FROM(DDMMYY):"), 8, 12);
    DateFromEdit =
        edit(datePage, "DateFromEdit", QStringLiteral("010196"), 6, QRect(100, 8, 67, 21));
    Label4 = label(datePage, "Label4", QStringLiteral("TO(DDMMYY):"), 8, 40);
    DateToEdit = edit(datePage, "DateToEdit", QStringLiteral("311295"), 6, QRect(100, 36, 67, 21));
    DateEndCheck = make<QCheckBox>(datePage, "DateEndCheck");
    DateEndCheck->setText(QStringLiteral("End"));
    DateEndCheck->move(172, 40);
    DateEndCheck->hide();

    BitBtn1 = make<QPushButton>(this, "BitBtn1");
    BitBtn1->setText(QStringLiteral("&Ignore"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1->setGeometry(32, 155, 75, 28);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TUploadReportDlg::BitBtn1Click);

    BitBtn2 = make<QPushButton>(this, "BitBtn2");
    BitBtn2->setText(QStringLiteral("Cancel"));
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    BitBtn2->setGeometry(128, 155, 75, 28);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    // The number fields alone are filtered; edt1 takes other characters too, and the name is
    // checked in BitBtn1Click().
    for (QLineEdit *e : {ZCountFromEdit, ZCountToEdit, DateFromEdit, DateToEdit})
        e->installEventFilter(this);

    // Tab order: the name first, then the range, then the buttons.
    setTabOrder(edt1, RangeTypeRG->button(0));
    setTabOrder(RangeTypeRG->button(0), RangeTypeRG->button(1));
    setTabOrder(RangeTypeRG->button(1), ZCountFromEdit);
    setTabOrder(ZCountFromEdit, ZCountToEdit);
    setTabOrder(ZCountToEdit, DateFromEdit);
    setTabOrder(DateFromEdit, DateToEdit);
    setTabOrder(DateToEdit, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    FormCreate();
}

// Runs once, from the constructor, so a range type chosen earlier is still set at the next
// showing.
void TUploadReportDlg::FormCreate()
{
    setRangeTypeIndex(0);
    Notebook1->setCurrentIndex(0);
}

void TUploadReportDlg::FormShow()
{
    edt1->setFocus(Qt::OtherFocusReason);
}

// Field positions are worked out from the design constants, not from where the fields stand now,
// so repeated showings do not push them further. Each block raises right, which gives the dialog
// its width.
void TUploadReportDlg::fitTexts()
{
    int right = 0; // the rightmost edge the controls need

    // The range types on one row: the group grows to the right.
    RangeTypeRG->resize(qMax(217, RangeTypeRG->sizeHint().width()), RangeTypeRG->height());
    right = qMax(right, RangeTypeRG->geometry().right());

    // The name label ends before its field and grows to the left; what it
    // still lacks there moves the field to the right.
    const int over = placeLabelBefore(FileName, 70, 8);
    // If 20 pixels are lacking, the field goes from 73 to 93 and the label is placed again, now to
    // end at 90; the gap of 3 stays.
    edt1->move(73 + over, edt1->y());
    placeLabelBefore(FileName, 70 + over, 8);
    right = qMax(right, edt1->geometry().right());

    // On each page the fields stand right of the wider of their labels.
    struct Page
    {
        QLabel *from, *to;
        QLineEdit *fromEdit, *toEdit;
        QCheckBox *end;
        int fieldX;
    };
    int pageRight = 0;
    for (const Page &p : {Page{Label1, Label2, ZCountFromEdit, ZCountToEdit, ZCountEndCheck, 48},
                          Page{Label3, Label4, DateFromEdit, DateToEdit, DateEndCheck, 100}}) {
        p.from->adjustSize();
        p.to->adjustSize();
        // 8 is the labels' left edge, 4 the gap to the field. A date label of 110 pixels gives 8 +
        // 110 + 4 = 122, past 100; a Z label of 30 gives 42, so those fields stay at 48.
        const int x = qMax(p.fieldX, 8 + qMax(p.from->width(), p.to->width()) + 4);
        p.fromEdit->move(x, p.fromEdit->y());
        p.toEdit->move(x, p.toEdit->y());
        // With unmoved fields this gives the constructor's places: 48 + 57 + 5 + 10 = 120 on the Z
        // page, 100 + 67 + 5 = 172 on the date page.
        p.end->move(x + p.fromEdit->width() + 5 + (p.fieldX == 48 ? 10 : 0), p.end->y());
        pageRight = qMax(pageRight, p.fromEdit->geometry().right() + 4);
    }
    Notebook1->resize(qMax(217, pageRight), Notebook1->height());
    right = qMax(right, Notebook1->geometry().right());

    widenToText(BitBtn1);
    widenToText(BitBtn2);
    // At its first width the left button ends at 32 + 75 - 1 = 106, and 22 more gives the usual
    // 128.
    BitBtn2->move(qMax(128, BitBtn1->geometry().right() + 22), BitBtn2->y());
    right = qMax(right, BitBtn2->geometry().right());

    setFixedSize(qMax(330, right + 8), 204);
}

// QDialog positions a dialog that was not moved by its size here, so the width has to be final
// first.
void TUploadReportDlg::showEvent(QShowEvent *event)
{
    fitTexts();
    QDialog::showEvent(event);
    FormShow();
}

int TUploadReportDlg::rangeTypeIndex() const
{
    return RangeTypeRG->itemIndex();
}

// Calls the handler itself, so the page follows whether or not the group signals the change.
void TUploadReportDlg::setRangeTypeIndex(int index)
{
    RangeTypeRG->setItemIndex(index);
    RangeTypeRGClick();
}

void TUploadReportDlg::RangeTypeRGClick()
{
    const int index = rangeTypeIndex();
    if (index >= 0 && index < Notebook1->count())
        Notebook1->setCurrentIndex(index);
}

// Codes below 32 pass so that editing keys such as Backspace (8) still work; '5' passes, '-' and
// letters are dropped.
bool TUploadReportDlg::ZCountFromEditKeyPress(QChar key) const
{
    const bool passes = key.unicode() < 32 || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    return !passes;
}

// Returning true stops the event before the field sees it. A key event carrying several characters
// is dropped whole if one of them fails.
bool TUploadReportDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Keys without a character (arrows, Home, ...) always pass.
        for (const QChar c : text) {
            if (ZCountFromEditKeyPress(c))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TUploadReportDlg::warn(const QString &text)
{
    Messages::show(Messages::Warning, texts().BurnFrmText[BurnText::InformationCaption], text,
                   Messages::Ok);
    edt1->setFocus(Qt::OtherFocusReason);
}

// Each failed check returns without accept(), so the dialog stays open with its entries. The order
// matters: ReportNameProblem() needs the composed name, and the file check comes only after that
// name has passed.
void TUploadReportDlg::BitBtn1Click()
{
    const QString caption = withoutAccel(FileName->text());
    const QString name = edt1->text().trimmed();
    if (name.isEmpty()) {
        warn(caption + QLatin1Char(' ') + texts().BurnFrmText[BurnText::Empty]);
        return;
    }
    if (rangeTypeIndex() == 0)
        m_range.ReportFileName = MakeReportFileName(name, ZCountFromEdit->text().trimmed(),
                                                    ZCountToEdit->text().trimmed());
    else
        m_range.ReportFileName =
            MakeReportFileName(name, DateFromEdit->text().trimmed(), DateToEdit->text().trimmed());

    const QString problem = ReportNameProblem(caption, name, m_range.ReportFileName);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }

    // The strings are joined directly, so ReportDir() has to end in a separator. Only Ok goes on
    // to accept(); another answer returns to the dialog, where the name can be changed.
    if (QFileInfo::exists(ReportDir() + m_range.ReportFileName)) {
        const auto answer =
            Messages::show(Messages::Information, texts().BurnFrmText[BurnText::InformationCaption],
                           texts().BurnFrmText[BurnText::FileExists], Messages::OkCancel);
        if (answer != Messages::AnswerOk)
            return;
    }
    accept();
}

bool TUploadReportDlg::Execute()
{
    if (exec() != QDialog::Accepted)
        return false;
    // ReportFileName is already set by BitBtn1Click(). Both ranges are copied whatever the choice,
    // so a reader must go by RangeType to know which pair counts.
    m_range.RangeType = rangeTypeIndex();
    m_range.ZFrom = RangeNumber(ZCountFromEdit->text());
    m_range.ZTo = RangeNumber(ZCountToEdit->text());
    m_range.ZToEnd = ZCountEndCheck->isChecked();
    m_range.DateFrom = RangeNumber(DateFromEdit->text());
    m_range.DateTo = RangeNumber(DateToEdit->text());
    m_range.DateToEnd = DateEndCheck->isChecked();
    return true;
}

} // namespace fm
