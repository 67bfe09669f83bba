#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QPrinter;
class QPushButton;
class QSplitter;
class QTableView;

namespace fm {

class ReportLines;
class ReportListStore;

// The report window "fmfrm": the report list on the left (reportListView), the text of
// one report on the right (reportView), the command buttons along the bottom.
// It has no border of its own; the main window embeds it in its client area:
//
//     auto *reportWindow = new ReportWindow(&listStore, clientPanel);   // clientPanel: the main
//     window's client panel auto *lay = new QVBoxLayout(clientPanel); lay->setContentsMargins(0, 0,
//     0, 0); lay->addWidget(reportWindow);
//
// Controls are public; language files address them by their object names.
// Failures of its commands (a report file that cannot be read or written, a
// print error) are shown through fm::Messages; the list and the grid stay.
//
// The commands it does not run itself it asks for by signal; whoever creates
// the windows connects them (unconnected, the button does nothing):
//   detailReportRequested   detailButton "Detail Report"  -> the Detail upload flow
//   summaryReportRequested  summaryButton "Summary Report" -> the Summary upload flow
//   burnRequested           burnButton "Burn": the files of the entries selected in
//                           reportListView, in list order (possibly none), for the
//                           burn window; it names those it cannot find.
class ReportWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ReportWindow(ReportListStore *listStore, QWidget *parent = nullptr);

    // Controls; each comment gives the object name language files address it by.
    QFrame *listPanel = nullptr;          // "pnl2"
    QTableView *reportListView = nullptr; // "dbgrd1"
    QSplitter *splitter = nullptr;        // "spl1"
    QTableView *reportView = nullptr;     // "ReportGrid"
    QFrame *buttonPanel = nullptr;        // "pnl1"
    QPushButton *openButton = nullptr;    // "OpenBtn"
    QPushButton *detailButton = nullptr;  // "btn1"
    QPushButton *summaryButton = nullptr; // "Button1"
    QPushButton *saveAsButton = nullptr;  // "Button2"
    QPushButton *deleteButton = nullptr;  // "DeleteBtn"
    QPushButton *printButton = nullptr;   // "PrintBtn"
    QPushButton *burnButton = nullptr;    // "RurnBtn"
    // Beyond the button row: offered on the Print button's and the report's
    // context menus (and free for a main window menu).
    QAction *previewAction = nullptr; // "PreviewAction"
    QAction *pdfAction = nullptr;     // "PdfAction"
    // Over the empty report pane: what a new user does first. Not addressed
    // by the language files by name: its text is a built-in text.
    QLabel *emptyHint = nullptr;

    ReportListStore *listStore() const { return m_listStore; }

    // The text of the report on show (one row per line, the register's bytes).
    ReportLines *reportLines() const { return m_lines; }
    // A cell of reportView by column and row, as language files set row 0.
    void setReportViewCell(int column, int row, const QString &text);
    int reportViewColumnCount() const { return 1; }
    // Makes a row of reportView current and scrolls it into view.
    void setReportViewRow(int row);

    // Writes reportView to a report text file; ".txt" is appended when the path
    // holds no "." at all; an existing file is replaced (atomically). Returns
    // true; a file that cannot be written throws FileError.
    bool saveReportText(const QString &path);
    // Reads a report text file into reportView (one row per line, one empty row
    // for an empty file). Returns true; throws FileError, grid unchanged.
    bool loadReportText(const QString &path);
    // Empties the text of every row; the number of rows stays.
    void clearReportView();
    // Whether a report is on show: a line with more than blanks.
    bool hasReport() const;
    // What the report on show is: its kind as the list stores it ("Detail",
    // "Summary"; empty when not known) and the file it came from or went to
    // (empty when none). Set by loading and by the upload commands.
    void setShownReport(const QString &kind, const QString &path);
    QString shownKind() const { return m_shownKind; }
    // The name As Save suggests: the file on show, else "report.txt".
    QString suggestedSaveName() const;
    // Shows the printer dialog and prints reportView in N columns a page.
    void printReport(int columns);
    // Prints reportView to a PDF file without any dialog. Returns what went
    // wrong, or an empty string.
    QString printReportToPdf(const QString &fileName, int columns);

    // The printer font: reportView's font.
    QFont reportFont() const;
    // The question Delete asks: it names the current entry.
    QString deleteQuestion() const;
    // Asks whether listed files outside the report folder may be read;
    // question ends the box ("Open it anyway?").
    bool readOutsideReportFolder(const QStringList &paths, const QString &question);
    // The question As Save asks before it replaces a file: names the listed
    // report that file belongs to, if any.
    QString replaceQuestion(const QString &path) const;

signals:
    void detailReportRequested();
    void summaryReportRequested();
    void burnRequested(const QStringList &files);

public slots:
    void onShown();
    void openButtonClicked();
    void detailButtonClicked();
    void summaryButtonClicked();
    void saveAsButtonClicked();
    void deleteButtonClicked();
    void printButtonClicked();
    void burnButtonClicked();
    void reportListDoubleClicked();
    void previewActionTriggered();
    void pdfActionTriggered();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list row whose report file is this path, or -1.
    int listedRowOf(const QString &path) const;
    // A row's kind as the list shows it (in the language's words).
    QString shownKindOf(int row) const;
    void makeReportList();
    void makeReportView();
    void makeButtonRow();
    void makePrintActions();
    void connectCommands();
    void paintPreview(QPrinter *printer);
    // Says there is no report (as a box) when none is on show; true when one is.
    bool reportOnShow(int noReportText);
    void updateEmptyHint();
    // Widens (never narrows) the name and time columns to their entries.
    void widenListColumns();
    // Print with no printer: offers the PDF file instead.
    void offerPdfInstead();

    ReportListStore *m_listStore;
    ReportLines *m_lines;
    bool m_shown = false;
    QString m_shownKind;
    QString m_shownPath;
};

} // namespace fm
