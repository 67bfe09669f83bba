#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QFrame;
class QPrinter;
class QPushButton;
class QSplitter;
class QTableView;

namespace fm {

class ReportLines;
class Tdm;

// The report window "fmfrm": the report list on the left (dbgrd1), the text of
// one report on the right (ReportGrid), the command buttons along the bottom.
// It has no border of its own; the main window embeds it in its client area:
//
//     auto *fmfrm = new Tfmfrm(&dm, pnl1);   // pnl1: the main window's client panel
//     auto *lay = new QVBoxLayout(pnl1);
//     lay->setContentsMargins(0, 0, 0, 0);
//     lay->addWidget(fmfrm);
//
// Controls are public under their object names, as language files address them.
// Failures of its commands (a report file that cannot be read or written, a
// print error) are shown through fm::Messages; the list and the grid stay.
//
// The commands it does not run itself it asks for by signal; whoever creates
// the windows connects them (unconnected, the button does nothing):
//   detailReportRequested   btn1 "Detail Report"  -> the Detail upload flow
//   summaryReportRequested  Button1 "Summary Report" -> the Summary upload flow
//   burnRequested           RurnBtn "Burn": the files of the entries selected in
//                           dbgrd1 whose files exist, in list order (possibly
//                           none), for the burn window.
class Tfmfrm : public QWidget
{
    Q_OBJECT

public:
    explicit Tfmfrm(Tdm *dm, QWidget *parent = nullptr);

    // Controls, by the names the language files use.
    QFrame *pnl2 = nullptr;
    QTableView *dbgrd1 = nullptr;
    QSplitter *spl1 = nullptr;
    QTableView *ReportGrid = nullptr;
    QFrame *pnl1 = nullptr;
    QPushButton *OpenBtn = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *DeleteBtn = nullptr;
    QPushButton *PrintBtn = nullptr;
    QPushButton *RurnBtn = nullptr;
    // Beyond the button row: offered on the Print button's and the report's
    // context menus (and free for a main window menu).
    QAction *PreviewAction = nullptr;
    QAction *PdfAction = nullptr;

    Tdm *dm() const { return m_dm; }

    // The text of the report on show (one row per line, the register's bytes).
    ReportLines *reportLines() const { return m_lines; }
    // A cell of ReportGrid by column and row, as language files set row 0.
    void SetReportGridCell(int column, int row, const QString &text);
    int ReportGridColumnCount() const { return 1; }
    // Makes a row of ReportGrid current and scrolls it into view.
    void SetReportGridRow(int row);

    // Writes ReportGrid to a report text file; ".txt" is appended when the path
    // holds no "." at all; an existing file is replaced (atomically). Returns
    // true; a file that cannot be written throws FileError.
    bool SaveReportText(const QString &path);
    // Reads a report text file into ReportGrid (one row per line, one empty row
    // for an empty file). Returns true; throws FileError, grid unchanged.
    bool LoadReportText(const QString &path);
    // Empties the text of every row; the number of rows stays.
    void ClearReportGrid();
    // Shows the printer dialog and prints ReportGrid in N columns a page.
    void PrintReport(int columns);
    // Prints ReportGrid to a PDF file without any dialog. Returns what went
    // wrong, or an empty string.
    QString PrintReportToPdf(const QString &fileName, int columns);

    // The printer font: ReportGrid's font.
    QFont reportFont() const;
    // The question Delete asks: it names the current entry.
    QString deleteQuestion() const;

signals:
    void detailReportRequested();
    void summaryReportRequested();
    void burnRequested(const QStringList &files);

public slots:
    void FormShow();
    void OpenBtnClick();
    void btn1Click();
    void Button1Click();
    void Button2Click();
    void DeleteBtnClick();
    void PrintBtnClick();
    void RurnBtnClick();
    void dbgrd1DblClick();
    void PrintPreviewClick();
    void SaveAsPdfClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void paintPreview(QPrinter *printer);

    Tdm *m_dm;
    ReportLines *m_lines;
    bool m_shown = false;
};

} // namespace fm
