/*
 * Asks for a report name and a range, by Z count or by date, and gathers the answer in m_range.
 * Controls are placed by hand in the constructor, and fitTexts moves them on each show to suit the
 * current captions. The radio choice selects the page of range fields through rangeTypeClicked.
 * When the user accepts, acceptButtonClicked checks the name and stores the file name and the
 * replace flag; execute adds the numbers once the dialog has closed. m_range is therefore complete
 * only after execute returns true, as a refused attempt may already have changed part of it.
 */
#include "reports/RangeDialog.h"

#include "base/CodePage.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Texts.h"
#include "store/ReportList.h"
#include "widgets/FitText.h"
#include "widgets/MakeNamed.h"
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
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = makeNamed<QLabel>(name, parent);
    l->setText(text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// setMaxLength cuts text that is too long, so a default passed in text must fit within maxLength.
QLineEdit *edit(QWidget *parent, const char *name, const QString &text, int maxLength, QRect rect)
{
    auto *e = makeNamed<QLineEdit>(name, parent);
    e->setText(text);
    e->setMaxLength(maxLength);
    e->setGeometry(rect);
    return e;
}

// The "End" box beside a range's TO: made hidden, as the window has always had
// it; language files may still address it.
QCheckBox *endCheck(QWidget *parent, const char *name, int x, int y)
{
    auto *c = makeNamed<QCheckBox>(name, parent);
    c->setText(QStringLiteral("End"));
    c->move(x, y);
    c->hide();
    return c;
}

// Strips the shortcut marker, which a message would show as a plain character: "&File Name"
// becomes "File Name".
QString withoutAccel(QString text)
{
    return text.remove(QLatin1Char('&'));
}
} // namespace

RangeDialog::RangeDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("UploadReportDlg"));
    setWindowTitle(QStringLiteral("Upload report"));
    setFixedSize(330, 204);

    rangeTypeGroup = makeNamed<RadioGroup>(
        "RangeTypeRG", QString(),
        QStringList{QStringLiteral("Z range"), QStringLiteral("Date range")}, 2, this);
    rangeTypeGroup->setGeometry(8, 0, 217, 33);
    byZButton = rangeTypeGroup->button(0);
    byDateButton = rangeTypeGroup->button(1);
    // The handler uses rangePages, which is created further down, so the selected type must not
    // change before then.
    connect(rangeTypeGroup, &RadioGroup::itemIndexChanged, this, [this] { rangeTypeClicked(); });

    nameEdit = edit(this, "edt1", QString(), 32767, QRect(73, 42, 114, 21));
    // Right-aligned: the label ends just before the name edit, whatever its text.
    nameLabel = makeNamed<QLabel>("FileName", this);
    nameLabel->setText(QStringLiteral("File Name"));
    nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameLabel->setGeometry(0, 45, 70, nameLabel->sizeHint().height());
    nameLabel->setBuddy(nameEdit); // the edit's name for screen readers

    rangePages = makeNamed<QStackedWidget>("Notebook1", this);
    rangePages->setGeometry(8, 72, 217, 65);
    auto *zPage = makeNamed<QWidget>("ZCount", rangePages);
    auto *datePage = makeNamed<QWidget>("Date", rangePages);
    // Page order has to match the radio buttons, since the button index is used directly as the
    // page index: 0 for Z, 1 for date.
    rangePages->addWidget(zPage);
    rangePages->addWidget(datePage);

    zFromLabel = label(zPage, "Label1", QStringLiteral("FROM:"), 8, 12);
    // Four characters at most, and typed keys are limited to digits, so typing gives values up to
    // 9999.
    zFromEdit = edit(zPage, "ZCountFromEdit", QStringLiteral("1"), 4, QRect(48, 8, 57, 21));
    zFromLabel->setBuddy(zFromEdit);
    zToLabel = label(zPage, "Label2", QStringLiteral("TO:"), 8, 40);
    zToEdit = edit(zPage, "ZCountToEdit", QStringLiteral("1"), 4, QRect(48, 36, 57, 21));
    zToLabel->setBuddy(zToEdit);
    zToEndCheck = endCheck(zPage, "ZCountEndCheck", 120, 40);

    dateFromLabel = label(datePage, "Label3", QStringLiteral("FROM(DDMMYY):"), 8, 12);
    dateFromEdit =
        edit(datePage, "DateFromEdit", QStringLiteral("010196"), 6, QRect(100, 8, 67, 21));
    dateFromLabel->setBuddy(dateFromEdit);
    dateToLabel = label(datePage, "Label4", QStringLiteral("TO(DDMMYY):"), 8, 40);
    dateToEdit = edit(datePage, "DateToEdit", QStringLiteral("311295"), 6, QRect(100, 36, 67, 21));
    dateToLabel->setBuddy(dateToEdit);
    dateToEndCheck = endCheck(datePage, "DateEndCheck", 172, 40);

    acceptButton = makeNamed<QPushButton>("BitBtn1", this);
    acceptButton->setText(QStringLiteral("&Ignore"));
    acceptButton->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    acceptButton->setGeometry(32, 155, 75, 28);
    acceptButton->setDefault(true);
    connect(acceptButton, &QPushButton::clicked, this, &RangeDialog::acceptButtonClicked);

    rejectButton = makeNamed<QPushButton>("BitBtn2", this);
    rejectButton->setText(QStringLiteral("Cancel"));
    rejectButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    rejectButton->setGeometry(128, 155, 75, 28);
    connect(rejectButton, &QPushButton::clicked, this, &QDialog::reject);

    // The name edit is left out on purpose of this digit filter, as names may hold letters.
    for (QLineEdit *e : {zFromEdit, zToEdit, dateFromEdit, dateToEdit})
        e->installEventFilter(this);

    // Tab order: the name first, then the range, then the buttons.
    setTabOrder(nameEdit, rangeTypeGroup->button(0));
    setTabOrder(rangeTypeGroup->button(0), rangeTypeGroup->button(1));
    setTabOrder(rangeTypeGroup->button(1), zFromEdit);
    setTabOrder(zFromEdit, zToEdit);
    setTabOrder(zToEdit, dateFromEdit);
    setTabOrder(dateFromEdit, dateToEdit);
    setTabOrder(dateToEdit, acceptButton);
    setTabOrder(acceptButton, rejectButton);

    // Comes last because it needs both the radio group and the pages.
    resetRangeType();
}

void RangeDialog::resetRangeType()
{
    setRangeTypeIndex(0);
    rangePages->setCurrentIndex(0);
}

void RangeDialog::onShown()
{
    nameEdit->setFocus(Qt::OtherFocusReason);
}

// Widens the dialog where captions need more room; heights stay as built. Field positions are
// worked out from the constants of the original layout, not from where the controls stand now, so
// calling it on every show does not push them further each time.
void RangeDialog::fitTexts()
{
    int right = 0; // the rightmost edge the controls need

    // The range types on one row: the group grows to the right.
    rangeTypeGroup->resize(qMax(217, rangeTypeGroup->sizeHint().width()), rangeTypeGroup->height());
    right = qMax(right, rangeTypeGroup->geometry().right());

    // The name label ends before its field and grows to the left; what it
    // still lacks there moves the field to the right.
    const int over = placeLabelBefore(nameLabel, 70, 8);
    nameEdit->move(73 + over, nameEdit->y());
    placeLabelBefore(nameLabel, 70 + over, 8);
    right = qMax(right, nameEdit->geometry().right());

    // On each page the fields stand right of the wider of their labels.
    struct Page
    {
        QLabel *from, *to;
        QLineEdit *fromEdit, *toEdit;
        QCheckBox *end;
        int fieldX;
    };
    int pageRight = 0;
    for (const Page &p :
         {Page{zFromLabel, zToLabel, zFromEdit, zToEdit, zToEndCheck, 48},
          Page{dateFromLabel, dateToLabel, dateFromEdit, dateToEdit, dateToEndCheck, 100}}) {
        p.from->adjustSize();
        p.to->adjustSize();
        // fieldX is the smallest allowed position. Date labels 80 and 110 wide give 8 + 110 + 4 =
        // 122, so both fields move from 100 to 122; labels of 30 on the Z page give 42, and the
        // fields stay at 48.
        const int x = qMax(p.fieldX, 8 + qMax(p.from->width(), p.to->width()) + 4);
        p.fromEdit->move(x, p.fromEdit->y());
        p.toEdit->move(x, p.toEdit->y());
        // Reproduces the positions from the constructor when nothing moved: 48 + 57 + 5 + 10 = 120
        // on the Z page and 100 + 67 + 5 = 172 on the date page.
        p.end->move(x + p.fromEdit->width() + 5 + (p.fieldX == 48 ? 10 : 0), p.end->y());
        pageRight = qMax(pageRight, p.fromEdit->geometry().right() + 4);
    }
    rangePages->resize(qMax(217, pageRight), rangePages->height());
    right = qMax(right, rangePages->geometry().right());

    widenToText(acceptButton);
    widenToText(rejectButton);
    // The first button normally ends at 106, and 106 + 22 gives the usual 128; a wider one pushes
    // Cancel to the right with the same gap.
    rejectButton->move(qMax(128, acceptButton->geometry().right() + 22), rejectButton->y());
    right = qMax(right, rejectButton->geometry().right());

    setFixedSize(qMax(330, right + 8), 204);
}

void RangeDialog::showEvent(QShowEvent *event)
{
    // Fitting comes before the base class call, so QDialog positions the window with its final
    // size.
    fitTexts();
    QDialog::showEvent(event);
    onShown();
}

int RangeDialog::rangeTypeIndex() const
{
    return rangeTypeGroup->itemIndex();
}

void RangeDialog::setRangeTypeIndex(int index)
{
    rangeTypeGroup->setItemIndex(index);
    // Called directly so that the page is right even if the group sends no signal, such as when
    // the index was already set. Running twice does no harm.
    rangeTypeClicked();
}

void RangeDialog::rangeTypeClicked()
{
    const int index = rangeTypeIndex();
    // An index outside the pages, such as -1 for no choice, leaves the visible page alone.
    if (index >= 0 && index < rangePages->count())
        rangePages->setCurrentIndex(index);
}

bool RangeDialog::dropsKey(QChar key) const
{
    // Control characters below 32 pass so that Backspace, Tab and Enter keep working; a space
    // (32), a minus or a letter is dropped.
    const bool passes = key.unicode() < 32 || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    return !passes;
}

bool RangeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Keys without a character (arrows, Home, ...) always pass.
        for (const QChar c : text) {
            // Returning true ends the event here, so the edit does not receive the key at all.
            if (dropsKey(c))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RangeDialog::warn(const QString &text)
{
    Messages::show(Messages::Warning, texts().burnWindowTexts[BurnText::InformationCaption], text,
                   Messages::Ok);
    // Both callers complain about the name, so the cursor goes back there while the dialog stays
    // open.
    nameEdit->setFocus(Qt::OtherFocusReason);
}

// Closes the dialog only at the accept() on its last line; each earlier return keeps it open with
// the input intact, so the user can correct it. The caption comes from the label, so messages use
// the same wording as the window.
void RangeDialog::acceptButtonClicked()
{
    const QString caption = withoutAccel(nameLabel->text());
    const QString name = nameEdit->text().trimmed();
    if (name.isEmpty()) {
        warn(caption + QLatin1Char(' ') + texts().burnWindowTexts[BurnText::Empty]);
        return;
    }
    // Only the fields of the chosen range type go into the file name.
    if (rangeTypeIndex() == 0)
        m_range.reportFileName =
            makeReportFileName(name, zFromEdit->text().trimmed(), zToEdit->text().trimmed());
    else
        m_range.reportFileName =
            makeReportFileName(name, dateFromEdit->text().trimmed(), dateToEdit->text().trimmed());

    const QString problem = reportNameProblem(caption, name, m_range.reportFileName);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }

    // The list replaces an entry whose name differs only in letter case, and
    // Detail and Summary of one name and range share the file: such an entry
    // counts as existing too, and the question names it with its kind.
    const QString listed = listedCaption(m_range.reportFileName);
    // m_range outlives a single run, so a replace confirmed earlier must be cleared before the new
    // name is checked.
    m_range.replace = false;
    // The name is joined straight onto reportDir(), which therefore has to end with a separator.
    if (QFileInfo::exists(reportDir() + m_range.reportFileName) || !listed.isEmpty()) {
        QString question = texts().burnWindowTexts[BurnText::FileExists];
        if (!listed.isEmpty())
            question += QStringLiteral("\n\n") + listed;
        const auto answer = Messages::show(Messages::Information,
                                           texts().burnWindowTexts[BurnText::InformationCaption],
                                           question, Messages::OkCancel);
        if (answer != Messages::AnswerOk)
            return;
        m_range.replace = true;
    }
    accept();
}

// Returns the first entry whose name matches regardless of case, as "caption: type"; "SALES.TXT"
// finds "sales.txt". An empty result means not listed, or that no list was set.
QString RangeDialog::listedCaption(const QString &fileName) const
{
    if (!m_reportList)
        return QString();
    for (int row = 0; row < m_reportList->count(); ++row) {
        const ReportEntry &entry = m_reportList->entry(row);
        const QString caption = CodePage::decode(entry.Caption);
        if (caption.compare(fileName, Qt::CaseInsensitive) == 0)
            return caption + QStringLiteral(": ") + CodePage::decode(entry.sType);
    }
    return QString();
}

bool RangeDialog::execute()
{
    if (exec() != QDialog::Accepted)
        return false;
    // Both ranges are read whichever type was chosen, so a caller must look at rangeType before
    // using the numbers. After a cancel these fields keep their earlier values.
    m_range.rangeType = rangeTypeIndex();
    m_range.zFrom = rangeNumber(zFromEdit->text());
    m_range.zTo = rangeNumber(zToEdit->text());
    // The box is hidden and starts unchecked, so this is false unless other code ticks it; the
    // same holds for dateToEnd.
    m_range.zToEnd = zToEndCheck->isChecked();
    m_range.dateFrom = rangeNumber(dateFromEdit->text());
    m_range.dateTo = rangeNumber(dateToEdit->text());
    m_range.dateToEnd = dateToEndCheck->isChecked();
    return true;
}

} // namespace fm
