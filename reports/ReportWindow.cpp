/*
 * Shows the report list beside the text of one report and carries out the commands on them: open,
 * save, delete, print, preview, PDF and burn. The list and its selection belong to the
 * ReportListStore passed in, while the text lives in m_lines, which the view, saving and printing
 * all read. Detail, summary and burn requests leave as signals for others to handle. Loading and
 * saving report failure by a FileError that the button handlers catch and show, while the printing
 * functions return an error text, empty on success. m_shownKind and m_shownPath remember which
 * report is on show and must change together with the text. Captions and sizes that depend on the
 * language file or the settings are set on the first show, not in the constructor.
 */
#include "reports/ReportWindow.h"

#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "reports/ReportPrint.h"
#include "store/ReportLines.h"
#include "store/ReportListStore.h"
#include "store/ReportText.h"
#include "widgets/FileDialogs.h"
#include "widgets/FitText.h"
#include "widgets/MakeNamed.h"
#include "widgets/TabLeaves.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace fm {

namespace {
const char *const kReportFilter = "File (*.txt)";

QString reportText(int entry)
{
    return texts().reportWindowTexts[entry];
}

QString columnsError(int columns)
{
    return formatText(reportText(ReportWindowText::BadColumns), {QString::number(columns)});
}

// 88 x 27, wider only when its caption (a language file's, or in a wider
// font than the original's) would otherwise be cut. On a narrow screen (or a
// large scale factor) the row gives up the spare width down to each caption's
// own, so the window can still be made as narrow as the screen.
class RowButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // A caption needing 70 gives a hint of 88 and a minimum of 74; one needing 100 gives 104 for
    // both.
    QSize sizeHint() const override { return {qMax(88, neededWidth(this) + 4), 27}; }
    QSize minimumSizeHint() const override { return {neededWidth(this) + 4, 27}; }
};

QPushButton *makeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = makeNamed<RowButton>(name, QString::fromLatin1(caption), parent);
    b->setFixedHeight(27);
    // Maximum lets a button shrink from its size hint to its minimum hint but not grow, so spare
    // width goes to the stretch at the end of the row.
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// The order matters: the splitter must exist before the two panes made inside it, the print
// actions need both the Print button and the report view, and the connections need all of them.
// listStore must not be null, since makeReportList() reads it at once. m_lines is a child of the
// window and goes with it.
ReportWindow::ReportWindow(ReportListStore *listStore, QWidget *parent)
    : QWidget(parent), m_listStore(listStore), m_lines(new ReportLines(this))
{
    setObjectName(QStringLiteral("fmfrm"));
    setWindowTitle(QStringLiteral("FM Report"));
    resize(684, 447);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The report list on the left, the report text on the right.
    splitter = makeNamed<QSplitter>("spl1", Qt::Horizontal, this);
    splitter->setHandleWidth(4);
    splitter->setChildrenCollapsible(false);
    makeReportList();
    makeReportView();
    splitter->addWidget(listPanel);
    splitter->addWidget(reportView);
    // Index 0 is the list and 1 the report, so a wider window gives its extra width to the report
    // text.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // 228 for the list and 4 for the handle leave 452 for the report.
    splitter->setSizes({228, 684 - 228 - 4});
    outer->addWidget(splitter, 1);

    makeButtonRow();
    outer->addWidget(buttonPanel);
    makePrintActions();
    connectCommands();
}

void ReportWindow::makeReportList()
{
    listPanel = makeNamed<QFrame>("pnl2", splitter);
    auto *pnl2Layout = new QVBoxLayout(listPanel);
    pnl2Layout->setContentsMargins(0, 0, 0, 0);
    reportListView = makeNamed<QTableView>("dbgrd1", listPanel);
    reportListView->setAccessibleName(QStringLiteral("Reports"));
    pnl2Layout->addWidget(reportListView);

    reportListView->setModel(m_listStore->reportList);
    // Must follow setModel(), which gives the view a new selection model of its own. Sharing the
    // store's selection means that a change made through the store shows in the grid, and the
    // other way round.
    reportListView->setSelectionModel(m_listStore->selection);
    reportListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    reportListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the list (arrows move inside); Enter opens, Delete deletes.
    letTabLeave(reportListView);
    // The key handling is in eventFilter(), which sees each key press before the table does.
    reportListView->installEventFilter(this);
    reportListView->setShowGrid(true);
    reportListView->setWordWrap(false);
    QHeaderView *columns = reportListView->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    // The model's columns are the shown ones, in the shown order (no hidden
    // file-name column for a screen reader to meet).
    columns->resizeSection(ReportList::columnOf(sType), 60);
    // Starting widths only; onShown() widens the columns once the texts are known.
    columns->resizeSection(ReportList::columnOf(Caption), 100);
    columns->resizeSection(ReportList::columnOf(cDateTime), 130);
    // The row indicator: a narrow row header that marks the current entry.
    QHeaderView *rows = reportListView->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(reportListView->fontMetrics().height() + 4);
    rows->setMinimumWidth(12);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setHighlightSections(false);
}

void ReportWindow::makeReportView()
{
    reportView = makeNamed<QTableView>("ReportGrid", splitter);
    reportView->setAccessibleName(QStringLiteral("Report text"));
    reportView->setModel(m_lines);
    reportView->horizontalHeader()->hide();
    reportView->verticalHeader()->hide();
    reportView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One wide column holds the whole line. With eliding and the horizontal scroll bar off, a line
    // that is too long is cut at the pane's edge without dots.
    reportView->horizontalHeader()->setDefaultSectionSize(500);
    reportView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    reportView->verticalHeader()->setDefaultSectionSize(20);
    reportView->setShowGrid(false);
    reportView->setWordWrap(false);
    reportView->setTextElideMode(Qt::ElideNone);
    reportView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportView->setSelectionMode(QAbstractItemView::SingleSelection);
    letTabLeave(reportView);
    reportView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reportView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is missing, the hint asks for another typewriter face, which the columns
    // of a report rely on to line up.
    font.setStyleHint(QFont::TypeWriter);
    // The size until onShown() applies the settings. Printing uses this same font through
    // reportFont().
    font.setPointSize(9);
    reportView->setFont(font);
    QPalette palette = reportView->palette();
    // The report pane takes the tool tip's colours, background and text together, so that the two
    // stay readable against each other.
    palette.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    reportView->setPalette(palette);

    // A child of the viewport, so it lies over the empty cells instead of taking a place beside
    // the table. Its text comes in onShown().
    emptyHint = new QLabel(reportView->viewport());
    emptyHint->setWordWrap(true);
    emptyHint->setTextFormat(Qt::PlainText);
    QPalette hintPalette = emptyHint->palette();
    hintPalette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
    emptyHint->setPalette(hintPalette);
    // Across the top of the pane, as tall as its lines at the pane's width.
    auto *hintPlace = new QVBoxLayout(reportView->viewport());
    hintPlace->setContentsMargins(6, 6, 6, 6);
    hintPlace->addWidget(emptyHint);
    // The stretch below keeps the hint at the top of the pane.
    hintPlace->addStretch(1);
    // The text can change by a whole new report, by one cell or by rows added or removed; each of
    // these can make the hint appear or vanish.
    connect(m_lines, &ReportLines::modelReset, this, &ReportWindow::updateEmptyHint);
    connect(m_lines, &ReportLines::dataChanged, this, &ReportWindow::updateEmptyHint);
    connect(m_lines, &ReportLines::rowsInserted, this, &ReportWindow::updateEmptyHint);
    connect(m_lines, &ReportLines::rowsRemoved, this, &ReportWindow::updateEmptyHint);
    updateEmptyHint();
}

// Hidden as soon as one line has visible text, and also before the first show, while the hint
// itself is still empty.
void ReportWindow::updateEmptyHint()
{
    emptyHint->setVisible(!hasReport() && !emptyHint->text().isEmpty());
}

// Along the bottom, in tab order; each caption marks its Alt key.
void ReportWindow::makeButtonRow()
{
    buttonPanel = makeNamed<QFrame>("pnl1", this);
    buttonPanel->setFixedHeight(33);
    buttonPanel->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QHBoxLayout(buttonPanel);
    // Buttons at x = 5 from the panel's edge, its frame included.
    const int frame = buttonPanel->frameWidth();
    // With a frame 1 wide the margins are 4 and 2, which puts the buttons at 5 and 3. The height
    // then works out: 33 less 3 above and below is the buttons' 27.
    buttons->setContentsMargins(5 - frame, 3 - frame, 5 - frame, 3 - frame);
    buttons->setSpacing(3);
    openButton = makeButton(buttonPanel, "OpenBtn", "&Open");
    detailButton = makeButton(buttonPanel, "btn1", "&Detail Report");
    summaryButton = makeButton(buttonPanel, "Button1", "&Summary Report");
    saveAsButton = makeButton(buttonPanel, "Button2", "&As Save");
    deleteButton = makeButton(buttonPanel, "DeleteBtn", "De&lete");
    printButton = makeButton(buttonPanel, "PrintBtn", "&Print");
    burnButton = makeButton(buttonPanel, "RurnBtn", "&Burn");
    // setTabOrder() links two widgets at a time, so the loop carries the last button along to
    // chain all of them in the order of the list.
    QWidget *previous = nullptr;
    for (QPushButton *b : {openButton, detailButton, summaryButton, saveAsButton, deleteButton,
                           printButton, burnButton}) {
        buttons->addWidget(b);
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }
    buttons->addStretch(1);
}

// Beside Print: its own and the report's context menus.
void ReportWindow::makePrintActions()
{
    previewAction = makeNamed<QAction>("PreviewAction", QStringLiteral("Print Preview..."), this);
    pdfAction = makeNamed<QAction>("PdfAction", QStringLiteral("Save as PDF..."), this);
    // Both widgets share the same two actions; the policy makes Qt build the context menu from the
    // widget's own action list.
    for (QWidget *w : {static_cast<QWidget *>(printButton), static_cast<QWidget *>(reportView)}) {
        w->addAction(previewAction);
        w->addAction(pdfAction);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void ReportWindow::connectCommands()
{
    // The slots are also called directly: Enter and Delete in eventFilter() run the same code as
    // the double-click and the Delete button.
    connect(openButton, &QPushButton::clicked, this, &ReportWindow::openButtonClicked);
    connect(detailButton, &QPushButton::clicked, this, &ReportWindow::detailButtonClicked);
    connect(summaryButton, &QPushButton::clicked, this, &ReportWindow::summaryButtonClicked);
    connect(saveAsButton, &QPushButton::clicked, this, &ReportWindow::saveAsButtonClicked);
    connect(deleteButton, &QPushButton::clicked, this, &ReportWindow::deleteButtonClicked);
    connect(printButton, &QPushButton::clicked, this, &ReportWindow::printButtonClicked);
    connect(burnButton, &QPushButton::clicked, this, &ReportWindow::burnButtonClicked);
    connect(reportListView, &QTableView::doubleClicked, this,
            &ReportWindow::reportListDoubleClicked);
    connect(previewAction, &QAction::triggered, this, &ReportWindow::previewActionTriggered);
    connect(pdfAction, &QAction::triggered, this, &ReportWindow::pdfActionTriggered);
    // A report growing under an upload keeps its newest row in view.
    connect(m_lines, &ReportLines::currentRowChanged, this, &ReportWindow::setReportViewRow);
}

// Returning true ends the key press here, so the table does not act on it as well; what is not
// handled goes on to the base class.
bool ReportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == reportListView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Home and Ctrl+End go to the first and the last entry and take
        // the highlight along (Qt would move the cursor alone, leaving a
        // screen reader on one row and Delete and Burn on another).
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
            (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
            const int rows = m_listStore->reportList->count();
            if (rows > 0) {
                // Without a current cell the column is -1, which becomes 0; otherwise the cursor
                // stays in its column.
                const int column = qMax(0, reportListView->currentIndex().column());
                const QModelIndex to = m_listStore->reportList->index(
                    key->key() == Qt::Key_Home ? 0 : rows - 1, column);
                // Goes through the shared selection, so the cursor, the highlight and the store's
                // view of what is selected move in one step.
                m_listStore->selection->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
                reportListView->scrollTo(to);
            }
            // Taken even when the list is empty.
            return true;
        }
        // Enter and Delete count only without Ctrl, Shift or Alt. The keypad flag is masked out so
        // that the keypad's keys work like the others.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            reportListDoubleClicked();
            return true;
        case Qt::Key_Delete:
            deleteButtonClicked();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReportWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the window again after it was hidden must not reset the font and the column widths,
    // so the setup runs once.
    if (!m_shown) {
        m_shown = true;
        onShown();
    }
}

void ReportWindow::onShown()
{
    const auto &t = texts().burnWindowTexts;
    ReportList *list = m_listStore->reportList;
    // Titles are put into the model rather than the view, which has no header texts of its own.
    list->setHeaderData(ReportList::columnOf(sType), Qt::Horizontal, t[BurnText::TypeColumn]);
    list->setHeaderData(ReportList::columnOf(Caption), Qt::Horizontal, t[BurnText::NameColumn]);
    list->setHeaderData(ReportList::columnOf(cDateTime), Qt::Horizontal,
                        t[BurnText::DateTimeColumn]);
    // The kind column is 60 wide, or as wide as the language file's words
    // for the two kinds need (with the cell's text margins and grid line).
    const QFontMetrics listMetrics = reportListView->fontMetrics();
    // The margin a table cell leaves on each side of its text, by Qt's usual rule: the style's
    // focus margin plus 1.
    const int textMargin = reportListView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                                                nullptr, reportListView) +
                           1;
    const int kindWords = qMax(listMetrics.horizontalAdvance(texts().detailKindText),
                               listMetrics.horizontalAdvance(texts().summaryKindText));
    // Words 70 wide with a margin of 4 need 70 + 8 + 1 = 79; words 40 wide need 49 and the column
    // keeps its 60.
    reportListView->horizontalHeader()->resizeSection(ReportList::columnOf(sType),
                                                      qMax(60, kindWords + 2 * textMargin + 1));
    // The name and the time whole, as wide as their entries and titles need.
    widenListColumns();
    // New entries may be longer than the ones measured so far, so every insertion measures again.
    // The unique connection keeps a second call from connecting twice.
    connect(list, &ReportList::rowsInserted, this, &ReportWindow::widenListColumns,
            Qt::UniqueConnection);

    const int size = settings().reportFontSize;
    QFont font = reportView->font();
    // Zero or a negative size in the settings leaves the 9 points from makeReportView().
    if (size > 0)
        font.setPointSize(size);
    reportView->setFont(font);
    // Rows are 20 high, or as high as a larger font needs to stay readable.
    reportView->verticalHeader()->setDefaultSectionSize(
        qMax(20, QFontMetrics(font).lineSpacing() + 4));

    // The language files have spoken by now.
    emptyHint->setText(reportText(ReportWindowText::EmptyHint));
    updateEmptyHint();
}

// Widens the name and time columns but does not narrow them, so a width the operator dragged
// larger survives new entries. A column at 130 whose contents need 110 goes back to 130; one whose
// contents need 160 stays at 160.
void ReportWindow::widenListColumns()
{
    QHeaderView *columns = reportListView->horizontalHeader();
    for (int field : {Caption, cDateTime}) {
        const int column = ReportList::columnOf(field);
        const int before = columns->sectionSize(column);
        reportListView->resizeColumnToContents(column);
        if (columns->sectionSize(column) < before)
            columns->resizeSection(column, before);
    }
}

void ReportWindow::setReportViewCell(int column, int row, const QString &text)
{
    // The report has a single column, so a text for any other column is ignored.
    if (column == 0)
        m_lines->setData(m_lines->index(row, 0), text, Qt::EditRole);
}

void ReportWindow::setReportViewRow(int row)
{
    const QModelIndex i = m_lines->index(row, 0);
    // A row outside the text leaves the cursor and the scroll position as they are.
    if (!i.isValid())
        return;
    reportView->setCurrentIndex(i);
    reportView->scrollTo(i);
}

bool ReportWindow::saveReportText(const QString &path)
{
    // The path goes through reportTextPath() here too, so callers may pass a name as it was typed.
    // A failed write leaves by exception, so a return value of true is the only one.
    writeReportText(reportTextPath(path), m_lines->lines());
    return true;
}

bool ReportWindow::loadReportText(const QString &path)
{
    // The file is read before the model is touched: if reading throws, the old report stays on
    // show together with its kind and path.
    m_lines->setLines(readReportText(path));
    reportView->scrollToTop();
    // The kind is known only for a listed report; for any other file it is left empty, which
    // saveAsButtonClicked() treats as unknown.
    const int row = listedRowOf(path);
    setShownReport(
        row < 0 ? QString() : QString::fromLatin1(m_listStore->reportList->entry(row).sType), path);
    return true;
}

void ReportWindow::clearReportView()
{
    m_lines->clearText();
}

// Lines of blanks alone do not count, so a report with nothing visible can be neither saved nor
// printed from the buttons. The search stops at the first line with text.
bool ReportWindow::hasReport() const
{
    for (const QByteArray &line : m_lines->lines()) {
        if (!line.trimmed().isEmpty())
            return true;
    }
    return false;
}

// The kind may be empty for "not known". Saving over a listed report uses it for the entry, and
// the path supplies the name that saving and PDF export suggest.
void ReportWindow::setShownReport(const QString &kind, const QString &path)
{
    m_shownKind = kind;
    m_shownPath = path;
}

QString ReportWindow::suggestedSaveName() const
{
    // A path ending in reports/jan.txt suggests jan.txt; no path suggests report.txt.
    const QString name = QFileInfo(m_shownPath).fileName();
    return name.isEmpty() ? QStringLiteral("report.txt") : name;
}

// Commands that need a report call this first and stop on false; the message for the operator has
// then been shown already.
bool ReportWindow::reportOnShow(int noReportText)
{
    if (hasReport())
        return true;
    Messages::show(Messages::Information, texts().burnWindowTexts[BurnText::InformationCaption],
                   reportText(noReportText), Messages::Ok);
    return false;
}

QFont ReportWindow::reportFont() const
{
    // The view's font with the size from the settings, so paper, preview and PDF start from what
    // the screen shows.
    return reportView->font();
}

void ReportWindow::printReport(int columns)
{
    // Asked first, since without a printer the dialog would give the operator nothing to choose.
    if (!PrinterDialog::printerInstalled()) {
        offerPdfInstead();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterDialog::exec(printer, this))
        return;
    // Gives the message in the language file's words; paintReportLines() refuses the same counts,
    // but with a fixed English text.
    if (columns < 1) {
        Messages::error(columnsError(columns));
        return;
    }
    const QString error = printReportLines(printer, m_lines->lines(), reportFont(), columns);
    if (!error.isEmpty())
        Messages::error(error);
}

QString ReportWindow::printReportToPdf(const QString &fileName, int columns)
{
    // Refused before the printer is set up, so a bad column count creates no file.
    if (columns < 1)
        return columnsError(columns);
    QPrinter printer(QPrinter::HighResolution);
    setUpPdfPrinter(printer, fileName);
    return printReportLines(printer, m_lines->lines(), reportFont(), columns);
}

void ReportWindow::offerPdfInstead()
{
    // Windows shows no print dialog at all without a printer.
    if (Messages::show(Messages::Question, texts().burnWindowTexts[BurnText::InformationCaption],
                       reportText(ReportWindowText::NoPrinter),
                       Messages::YesNo) == Messages::AnswerYes)
        pdfActionTriggered();
}

void ReportWindow::openButtonClicked()
{
    const QString path = FileDialogs::openFileName(this, reportText(ReportWindowText::OpenTitle),
                                                   reportDir(), QString::fromLatin1(kReportFilter));
    // An empty path means the operator cancelled; the report on show stays.
    if (path.isEmpty())
        return;
    try {
        loadReportText(path);
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

void ReportWindow::detailButtonClicked()
{
    emit detailReportRequested();
}

void ReportWindow::summaryButtonClicked()
{
    emit summaryReportRequested();
}

// Works in a fixed order: choose a name, complete it, ask before replacing a file, write, and only
// then update the list. A failed write thus leaves the list entry and the remembered report
// unchanged.
void ReportWindow::saveAsButtonClicked()
{
    if (!reportOnShow(ReportWindowText::NoReportToSave))
        return;
    // The program asks itself rather than the dialog: the name the dialog
    // returns may still get ".txt", and a listed report is worth naming.
    const QString chosen = FileDialogs::saveFileName(
        this, reportText(ReportWindowText::SaveTitle), reportDir() + suggestedSaveName(),
        QString::fromLatin1(kReportFilter), /*confirmOverwrite=*/false);
    if (chosen.isEmpty())
        return;
    // Completed before the checks, so that the existence test, the question and the list lookup
    // all concern the file that will really be written.
    const QString path = reportTextPath(chosen);
    const int listed = listedRowOf(path);
    if (QFileInfo::exists(path) &&
        Messages::show(Messages::Question, texts().burnWindowTexts[BurnText::InformationCaption],
                       replaceQuestion(path), Messages::OkCancel) != Messages::AnswerOk)
        return;
    try {
        saveReportText(path);
    } catch (const FileError &e) {
        Messages::error(e.message());
        return;
    }
    // Only a report that was already listed gets its entry renewed; saving under a new name adds
    // nothing to the list.
    if (listed >= 0) {
        // The entry now describes what the file holds: the kind on show (the
        // entry's own when that is not known) and the time of this save.
        const QString kind = m_shownKind.isEmpty()
                                 ? QString::fromLatin1(m_listStore->reportList->entry(listed).sType)
                                 : m_shownKind;
        m_listStore->addReportEntry(path, kind, QDateTime::currentDateTime());
    }
    // From here on the saved file is the one on show, listed or not, and the next save suggests
    // its name.
    setShownReport(m_shownKind, path);
}

// Finds the first entry that names this file, or -1. Both sides are made absolute with forward
// slashes, so an entry stored with backslashes still matches the same path written with slashes.
// Entries without a path are passed over.
int ReportWindow::listedRowOf(const QString &path) const
{
    const ReportList *list = m_listStore->reportList;
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (int row = 0; row < list->count(); ++row) {
        const QString listed = ReportListStore::pathOf(list->entry(row).FileName);
        if (!listed.isEmpty() &&
            QFileInfo(QDir::fromNativeSeparators(listed)).absoluteFilePath() == wanted)
            return row;
    }
    return -1;
}

QString ReportWindow::shownKindOf(int row) const
{
    const ReportList *list = m_listStore->reportList;
    // Read through the model, so the questions use the word the grid shows and not the bytes
    // stored in the entry.
    return list->index(row, ReportList::columnOf(sType)).data().toString();
}

// A listed report is named by its kind and caption, which the operator knows from the list; any
// other file by its full path.
QString ReportWindow::replaceQuestion(const QString &path) const
{
    const QString question = texts().burnWindowTexts[BurnText::FileExists] + QStringLiteral("\n\n");
    const int row = listedRowOf(path);
    if (row < 0)
        return question + QDir::toNativeSeparators(path);
    const ReportEntry &entry = m_listStore->reportList->entry(row);
    return question + formatText(reportText(ReportWindowText::ListedReport),
                                 {shownKindOf(row), CodePage::decode(entry.Caption)});
}

// Needs a current entry, which is why deleteButtonClicked() returns early on an empty list.
QString ReportWindow::deleteQuestion() const
{
    // Named after the current entry, whatever else is highlighted: that is
    // the one Delete removes.
    const ReportList *list = m_listStore->reportList;
    return texts().burnWindowTexts[BurnText::DeleteRecord] + QStringLiteral("\n\n") +
           shownKindOf(list->current()) + QLatin1Char(' ') + list->text(Caption);
}

void ReportWindow::deleteButtonClicked()
{
    ReportList *list = m_listStore->reportList;
    if (list->count() == 0)
        return;
    if (Messages::show(Messages::Question, texts().burnWindowTexts[BurnText::InformationCaption],
                       deleteQuestion(), Messages::OkCancel) != Messages::AnswerOk)
        return;
    list->removeCurrent();
    // The removal changes which entry is current; selecting it alone keeps the highlight on the
    // entry the next Delete would name.
    m_listStore->selectOnlyCurrent();
}

void ReportWindow::printButtonClicked()
{
    if (!reportOnShow(ReportWindowText::NoReportToPrint))
        return;
    // The setting is read at each click, so a changed column count applies to the next print.
    printReport(settings().printColumns);
}

bool ReportWindow::readOutsideReportFolder(const QStringList &paths, const QString &question)
{
    QStringList shown;
    for (const QString &p : paths)
        shown << QDir::toNativeSeparators(p);
    const QString text =
        QStringLiteral("The report list names %1 outside the report folder %2:\n\n%3\n\nAnyone "
                       "who may write the program folder can change the list. %4")
            .arg(paths.size() == 1 ? QStringLiteral("a file") : QStringLiteral("files"),
                 QDir::toNativeSeparators(reportDir()), shown.join(QLatin1Char('\n')), question);
    return Messages::show(Messages::Question, texts().burnWindowTexts[BurnText::InformationCaption],
                          text, Messages::YesNo) == Messages::AnswerYes;
}

void ReportWindow::burnButtonClicked()
{
    // The rows the grid's selection holds, in list order; the current entry
    // stays where the operator put it.
    const ReportList *list = m_listStore->reportList;
    QStringList files;
    QStringList elsewhere;
    for (int row = 0; row < list->count(); ++row) {
        if (!m_listStore->isSelected(row))
            continue;
        // Missing ones too: the burn window names what it cannot find.
        const QString path = ReportListStore::pathOf(list->entry(row).FileName);
        // Entries without a path are left out, as there is no file to name.
        if (!path.isEmpty())
            files.append(path);
        // Only files that exist are asked about; a missing one stays in the list to burn without a
        // question.
        if (QFileInfo::exists(path) && !ReportListStore::isInReportFolder(path))
            elsewhere.append(path);
    }
    // One question covers all such files. On No they are taken out again by path, and the others
    // keep their order.
    if (!elsewhere.isEmpty() &&
        !readOutsideReportFolder(elsewhere, QStringLiteral("Burn them too? No leaves them out.")))
        for (const QString &path : std::as_const(elsewhere))
            files.removeAll(path);
    // Sent even when the list is empty, for example with nothing selected, so a receiver must
    // expect that.
    emit burnRequested(files);
}

void ReportWindow::reportListDoubleClicked()
{
    ReportList *list = m_listStore->reportList;
    if (list->count() == 0)
        return;
    // The current entry, which is what both the double-click and the Enter key mean.
    const QString path = ReportListStore::pathOf(list->bytes(FileName));
    if (path.isEmpty())
        return;
    // Asked before anything is read, so on No the file stays unopened and the previous report on
    // show.
    if (QFileInfo::exists(path) && !ReportListStore::isInReportFolder(path) &&
        !readOutsideReportFolder({path}, QStringLiteral("Open it anyway?")))
        return;
    // A folder of that name counts as missing too, since only a plain file can be read as a
    // report.
    if (!QFileInfo(path).isFile()) {
        // Otherwise the double-click would seem to do nothing at all.
        Messages::show(
            Messages::Warning, texts().burnWindowTexts[BurnText::InformationCaption],
            formatText(reportText(ReportWindowText::MissingFile), {QDir::toNativeSeparators(path)}),
            Messages::Ok);
        // Nothing on show rather than the previous report under this entry.
        m_lines->setLines({});
        // Forgets the old report's kind and path along with its text, so that neither is later
        // used for a different report.
        setShownReport(QString(), QString());
        return;
    }
    try {
        loadReportText(path);
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

// Called by the preview each time it needs the pages, possibly more than once. It prints from the
// lines and settings of that moment, through the same path as real printing, so the preview shows
// the same layout.
void ReportWindow::paintPreview(QPrinter *printer)
{
    const QString error =
        printReportLines(*printer, m_lines->lines(), reportFont(), settings().printColumns);
    if (!error.isEmpty())
        Messages::error(error);
}

void ReportWindow::previewActionTriggered()
{
    if (!reportOnShow(ReportWindowText::NoReportToPrint))
        return;
    const int columns = settings().printColumns;
    // Checked before the preview opens; otherwise the error would come from inside the painting,
    // over an empty preview.
    if (columns < 1) {
        Messages::error(columnsError(columns));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The preview only borrows the printer, so the printer is declared first and outlives it.
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(windowTitle());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &ReportWindow::paintPreview);
    makePreviewKeyboardFriendly(preview);
    // Blocks until the preview closes, which keeps both local objects alive while pages are
    // painted.
    preview.exec();
}

void ReportWindow::pdfActionTriggered()
{
    if (!reportOnShow(ReportWindowText::NoReportToPrint))
        return;
    // Only the last suffix is replaced: jan.2.txt suggests jan.2.pdf.
    const QString name = QFileInfo(suggestedSaveName()).completeBaseName() + QStringLiteral(".pdf");
    QString path = FileDialogs::saveFileName(this, reportText(ReportWindowText::PdfTitle),
                                             reportDir() + name, QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // "jan" becomes "jan.pdf", while a name that already has some suffix is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    const QString error = printReportToPdf(path, settings().printColumns);
    if (!error.isEmpty())
        Messages::error(error);
}

} // namespace fm
