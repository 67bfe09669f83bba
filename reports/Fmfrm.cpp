/*
 * Shows a list of reports beside the text of one of them, and handles the buttons around both. The
 * list comes from the Tdm passed in, whose model and selection model the list view shares; the
 * text lives in m_lines, created here. Loading fills m_lines from a file, while saving, printing,
 * preview and PDF output read it back, so they act on the text on show, not on the list's current
 * entry. Delete, double-click and burn go through the list's cursor instead. File errors travel as
 * FileError up to the button slots, which turn them into messages.
 */
#include "reports/Fmfrm.h"

#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "reports/ReportPrint.h"
#include "store/Dm.h"
#include "store/ReportLines.h"
#include "store/ReportText.h"
#include "widgets/FileDialogs.h"
#include "widgets/FitText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace fm {

namespace {
const char *const kReportFilter = "File (*.txt)";

// 88 x 27, wider only when its caption (a language file's, or in a wider
// font than the original's) would otherwise be cut; the row and the window
// grow with it.
class RowButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override { return {qMax(88, neededWidth(this) + 4), 27}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// Only the height is fixed in numbers. The width comes from sizeHint through the Fixed policy, so
// a caption set later can still widen the button.
QPushButton *makeButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new RowButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedHeight(27);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// dm is kept as a plain pointer and read by most slots, so it must outlive this window, and its
// fmRpt and fmDs must exist before the constructor runs. m_lines is a child of the window and goes
// with it.
Tfmfrm::Tfmfrm(Tdm *dm, QWidget *parent) : QWidget(parent), m_dm(dm), m_lines(new ReportLines(this))
{
    setObjectName(QStringLiteral("fmfrm"));
    setWindowTitle(QStringLiteral("FM Report"));
    resize(684, 447);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Left: the report list.
    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setHandleWidth(4);
    spl1->setChildrenCollapsible(false);

    pnl2 = new QFrame(spl1);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    auto *pnl2Layout = new QVBoxLayout(pnl2);
    pnl2Layout->setContentsMargins(0, 0, 0, 0);
    dbgrd1 = new QTableView(pnl2);
    dbgrd1->setObjectName(QStringLiteral("dbgrd1"));
    pnl2Layout->addWidget(dbgrd1);

    // The model has to be set first: setModel gives the view a fresh selection model, which would
    // displace fmDs, and Qt accepts a selection model only if it works on the view's own model.
    dbgrd1->setModel(m_dm->fmRpt);
    dbgrd1->setSelectionModel(m_dm->fmDs);
    dbgrd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrd1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgrd1->setShowGrid(true);
    dbgrd1->setWordWrap(false);
    QHeaderView *columns = dbgrd1->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setHighlightSections(false);
    // Each move shifts the visual positions of other columns, so visualIndex is asked again every
    // time. Only the display order changes; sType, Caption and the others stay valid as model
    // columns, and the hidden FileName column is still read by burn and double-click.
    columns->moveSection(columns->visualIndex(sType), 0);
    columns->moveSection(columns->visualIndex(Caption), 1);
    columns->moveSection(columns->visualIndex(cDateTime), 2);
    columns->setSectionHidden(FileName, true);
    columns->resizeSection(sType, 60);
    columns->resizeSection(Caption, 100);
    columns->resizeSection(cDateTime, 130);
    // The row indicator: a narrow row header that marks the current entry.
    QHeaderView *rows = dbgrd1->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The height follows the font the view has now; a font set on dbgrd1 later does not change it.
    rows->setDefaultSectionSize(dbgrd1->fontMetrics().height() + 4);
    rows->setMinimumWidth(12);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setHighlightSections(false);

    // Right: the report text.
    ReportGrid = new QTableView(spl1);
    ReportGrid->setObjectName(QStringLiteral("ReportGrid"));
    ReportGrid->setModel(m_lines);
    ReportGrid->horizontalHeader()->hide();
    ReportGrid->verticalHeader()->hide();
    ReportGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ReportGrid->horizontalHeader()->setDefaultSectionSize(500);
    ReportGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ReportGrid->verticalHeader()->setDefaultSectionSize(20);
    ReportGrid->setShowGrid(false);
    ReportGrid->setWordWrap(false);
    ReportGrid->setTextElideMode(Qt::ElideNone);
    ReportGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ReportGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ReportGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ReportGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt look for another typewriter face, so
    // text lined up with spaces keeps its columns.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    ReportGrid->setFont(font);
    QPalette palette = ReportGrid->palette();
    // Background and text colour are both taken from the tooltip palette, so they stay a matching
    // pair under a dark or high-contrast theme.
    palette.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, QToolTip::palette().color(QPalette::ToolTipText));
    ReportGrid->setPalette(palette);

    // The order of these two calls puts the list left and the text right, and the stretch factors
    // below rely on it: index 0 keeps its width when the window grows, index 1 takes the extra
    // space.
    spl1->addWidget(pnl2);
    spl1->addWidget(ReportGrid);
    spl1->setStretchFactor(0, 0);
    spl1->setStretchFactor(1, 1);
    // List, handle and text add up to the initial window width: 228 + 4 + 452 = 684.
    spl1->setSizes({228, 684 - 228 - 4});
    outer->addWidget(spl1, 1);

    // Bottom: the button row, in tab order.
    pnl1 = new QFrame(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(33);
    pnl1->setFrameShape(QFrame::StyledPanel);
    auto *buttons = new QHBoxLayout(pnl1);
    // Buttons at x = 5 from the panel's edge, its frame included.
    const int frame = pnl1->frameWidth();
    // The layout works inside the frame, so the frame width is taken off each margin. With a frame
    // of 1 the margins are 4 and 2, and the first button still starts at 1 + 4 = 5. Vertically 33
    // - 2 * 3 leaves 27, exactly the button height.
    buttons->setContentsMargins(5 - frame, 3 - frame, 5 - frame, 3 - frame);
    buttons->setSpacing(3);
    OpenBtn = makeButton(pnl1, "OpenBtn", "Open");
    btn1 = makeButton(pnl1, "btn1", "Detail Report");
    Button1 = makeButton(pnl1, "Button1", "Summary Report");
    Button2 = makeButton(pnl1, "Button2", "As Save");
    DeleteBtn = makeButton(pnl1, "DeleteBtn", "Delete");
    PrintBtn = makeButton(pnl1, "PrintBtn", "Print");
    RurnBtn = makeButton(pnl1, "RurnBtn", "Burn");
    QWidget *previous = nullptr;
    // Links each button to the one before it, so the order of this list sets both the position in
    // the row and the tab order.
    for (QPushButton *b : {OpenBtn, btn1, Button1, Button2, DeleteBtn, PrintBtn, RurnBtn}) {
        buttons->addWidget(b);
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }
    buttons->addStretch(1);
    outer->addWidget(pnl1);

    PreviewAction = new QAction(QStringLiteral("Print Preview..."), this);
    PreviewAction->setObjectName(QStringLiteral("PreviewAction"));
    PdfAction = new QAction(QStringLiteral("Save as PDF..."), this);
    PdfAction->setObjectName(QStringLiteral("PdfAction"));
    // Both widgets share the same two action objects, so one connection per action serves either
    // menu, and disabling an action disables it in both.
    for (QWidget *w : {static_cast<QWidget *>(PrintBtn), static_cast<QWidget *>(ReportGrid)}) {
        w->addAction(PreviewAction);
        w->addAction(PdfAction);
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    connect(OpenBtn, &QPushButton::clicked, this, &Tfmfrm::OpenBtnClick);
    connect(btn1, &QPushButton::clicked, this, &Tfmfrm::btn1Click);
    connect(Button1, &QPushButton::clicked, this, &Tfmfrm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfmfrm::Button2Click);
    connect(DeleteBtn, &QPushButton::clicked, this, &Tfmfrm::DeleteBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &Tfmfrm::PrintBtnClick);
    connect(RurnBtn, &QPushButton::clicked, this, &Tfmfrm::RurnBtnClick);
    connect(dbgrd1, &QTableView::doubleClicked, this, &Tfmfrm::dbgrd1DblClick);
    connect(PreviewAction, &QAction::triggered, this, &Tfmfrm::PrintPreviewClick);
    connect(PdfAction, &QAction::triggered, this, &Tfmfrm::SaveAsPdfClick);
    // A report growing under an upload keeps its newest row in view.
    connect(m_lines, &ReportLines::currentRowChanged, this, &Tfmfrm::SetReportGridRow);
}

// Qt sends a show event each time the window reappears, but m_shown lets FormShow run by itself
// only on the first. Language or font settings changed after that reach the window when FormShow
// is called directly.
void Tfmfrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tfmfrm::FormShow()
{
    const auto &t = texts().BurnFrmText;
    m_dm->fmRpt->setHeaderData(sType, Qt::Horizontal, t[BurnText::TypeColumn]);
    m_dm->fmRpt->setHeaderData(Caption, Qt::Horizontal, t[BurnText::NameColumn]);
    m_dm->fmRpt->setHeaderData(cDateTime, Qt::Horizontal, t[BurnText::DateTimeColumn]);

    const int size = settings().ReportFontSize;
    QFont font = ReportGrid->font();
    // A size of 0 or less is not a valid point size; the grid then keeps the font it has, 9 points
    // from the constructor.
    if (size > 0)
        font.setPointSize(size);
    ReportGrid->setFont(font);
    // Rows are 20 high, or as high as a larger font needs to stay readable.
    ReportGrid->verticalHeader()->setDefaultSectionSize(
        qMax(20, QFontMetrics(font).lineSpacing() + 4));
}

// The grid has a single column, so text for another column is dropped without an error.
void Tfmfrm::SetReportGridCell(int column, int row, const QString &text)
{
    if (column == 0)
        m_lines->setData(m_lines->index(row, 0), text, Qt::EditRole);
}

void Tfmfrm::SetReportGridRow(int row)
{
    const QModelIndex i = m_lines->index(row, 0);
    // A row outside the text leaves the current row and the scroll position as they are.
    if (!i.isValid())
        return;
    ReportGrid->setCurrentIndex(i);
    ReportGrid->scrollTo(i);
}

bool Tfmfrm::SaveReportText(const QString &path)
{
    // ReportTextPath decides the final name, so the file written may differ from path. The return
    // below is reached only if nothing was thrown; failure does not show up as false.
    WriteReportText(ReportTextPath(path), m_lines->lines());
    return true;
}

bool Tfmfrm::LoadReportText(const QString &path)
{
    // The file is read completely before setLines is called, so an exception from reading leaves
    // the old text in place.
    m_lines->setLines(ReadReportText(path));
    ReportGrid->scrollToTop();
    return true;
}

void Tfmfrm::ClearReportGrid()
{
    m_lines->clearText();
}

QFont Tfmfrm::reportFont() const
{
    return ReportGrid->font();
}

void Tfmfrm::PrintReport(int columns)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!PrinterDialog::exec(printer, this))
        return;
    // PrintLayout divides the page width by the column count, so a value below 1 has to be stopped
    // before printing starts.
    if (columns < 1) {
        Messages::error(QStringLiteral("Cannot print: the number of columns per page "
                                       "([Print] Pages in SYSTEM.CFG) is %1.")
                            .arg(columns));
        return;
    }
    const QString error = PrintReportLines(printer, m_lines->lines(), reportFont(), columns);
    if (!error.isEmpty())
        Messages::error(error);
}

// Hands the error text back instead of showing it, so it can run without a user present;
// SaveAsPdfClick is the caller that turns it into a message.
QString Tfmfrm::PrintReportToPdf(const QString &fileName, int columns)
{
    if (columns < 1)
        return QStringLiteral("Cannot print: the number of columns per page "
                              "([Print] Pages in SYSTEM.CFG) is %1.")
            .arg(columns);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPdfPrinter(printer, fileName);
    return PrintReportLines(printer, m_lines->lines(), reportFont(), columns);
}

// Loads any chosen file without moving the list's cursor, so the text on show need not belong to
// the current entry. The exception is caught here because it must not escape a slot into Qt's
// event loop.
void Tfmfrm::OpenBtnClick()
{
    const QString path =
        FileDialogs::openFileName(this, QString(), ReportDir(), QString::fromLatin1(kReportFilter));
    if (path.isEmpty())
        return;
    try {
        LoadReportText(path);
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

void Tfmfrm::btn1Click()
{
    emit detailReportRequested();
}

void Tfmfrm::Button1Click()
{
    emit summaryReportRequested();
}

// Saves the lines in the grid, wherever they came from; an empty path means the dialog was
// cancelled.
void Tfmfrm::Button2Click()
{
    const QString path =
        FileDialogs::saveFileName(this, QString(), ReportDir(), QString::fromLatin1(kReportFilter),
                                  /*confirmOverwrite=*/false);
    if (path.isEmpty())
        return;
    try {
        SaveReportText(path);
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

QString Tfmfrm::deleteQuestion() const
{
    // Named after the current entry, whatever else is highlighted: that is
    // the one Delete removes.
    const ReportList *list = m_dm->fmRpt;
    return texts().BurnFrmText[BurnText::DeleteRecord] + QStringLiteral("\n\n") +
           list->text(sType) + QLatin1Char(' ') + list->text(Caption);
}

void Tfmfrm::DeleteBtnClick()
{
    ReportList *list = m_dm->fmRpt;
    // With an empty list there is no current entry for the question to name or for removeCurrent
    // to act on.
    if (list->count() == 0)
        return;
    if (Messages::show(Messages::Information, texts().BurnFrmText[BurnText::InformationCaption],
                       deleteQuestion(), Messages::OkCancel) != Messages::AnswerOk)
        return;
    list->removeCurrent();
    // Brings the highlight back in line with the cursor. Burn works on highlighted rows and Delete
    // on the current one, so a leftover highlight would make the two act on different entries.
    m_dm->selectOnlyCurrent();
}

void Tfmfrm::PrintBtnClick()
{
    PrintReport(settings().PrintColumns);
}

// Collects files by walking the list's cursor over every entry, because m_dm->selected() takes no
// row and answers for the entry the cursor is on. Entries without a path or whose file is gone are
// skipped silently, and the signal is sent even when files stays empty.
void Tfmfrm::RurnBtnClick()
{
    ReportList *list = m_dm->fmRpt;
    QStringList files;
    // The walk moves the cursor; it goes back to the entry the operator
    // picked, so Delete does not then act on the first entry while other
    // rows are highlighted.
    const int picked = list->current();
    list->suspendDisplay();
    list->first();
    while (!list->atEnd()) {
        if (m_dm->selected()) {
            const QString path = Tdm::PathOf(list->bytes(FileName));
            if (!path.isEmpty() && QFileInfo(path).isFile())
                files.append(path);
        }
        list->next();
    }
    // The cursor is put back before the display resumes, so the grid does not show it jumping. A
    // return added between suspendDisplay and resumeDisplay would leave the display suspended.
    list->setCurrent(picked);
    list->resumeDisplay();
    emit burnRequested(files);
}

// Takes the entry from the list's cursor rather than from the clicked index, relying on the
// double-click having made that row current.
void Tfmfrm::dbgrd1DblClick()
{
    ReportList *list = m_dm->fmRpt;
    if (list->count() == 0)
        return;
    const QString path = Tdm::PathOf(list->bytes(FileName));
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile()) {
        // Otherwise the double-click would seem to do nothing at all.
        Messages::show(Messages::Warning, texts().BurnFrmText[BurnText::InformationCaption],
                       QStringLiteral("The report file is missing:\n%1\n\nIt was moved or deleted "
                                      "outside the program. Delete removes the entry from the "
                                      "list.")
                           .arg(QDir::toNativeSeparators(path)),
                       Messages::Ok);
        return;
    }
    try {
        LoadReportText(path);
    } catch (const FileError &e) {
        Messages::error(e.message());
    }
}

// The preview dialog asks for this whenever it must rebuild its pages, for instance after a change
// of paper or orientation, so the whole report is laid out again on the printer it supplies.
void Tfmfrm::paintPreview(QPrinter *printer)
{
    const QString error =
        PrintReportLines(*printer, m_lines->lines(), reportFont(), settings().PrintColumns);
    if (!error.isEmpty())
        Messages::error(error);
}

void Tfmfrm::PrintPreviewClick()
{
    const int columns = settings().PrintColumns;
    // Checked before the dialog opens; otherwise paintPreview would meet the bad value again at
    // each repaint.
    if (columns < 1) {
        Messages::error(QStringLiteral("Cannot print: the number of columns per page "
                                       "([Print] Pages in SYSTEM.CFG) is %1.")
                            .arg(columns));
        return;
    }
    // The preview keeps a pointer to the printer, so the printer is declared first and thus
    // destroyed last.
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(windowTitle());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &Tfmfrm::paintPreview);
    preview.exec();
}

void Tfmfrm::SaveAsPdfClick()
{
    QString path =
        FileDialogs::saveFileName(this, QString(), ReportDir(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // Only a name without a suffix gets one: "total" becomes "total.pdf", while "total.old" stays
    // as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    const QString error = PrintReportToPdf(path, settings().PrintColumns);
    if (!error.isEmpty())
        Messages::error(error);
}

} // namespace fm
