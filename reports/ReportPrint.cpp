/*
 * Turns report lines into pages on a paged device and holds the printer dialog that tests can
 * answer in advance. printReportLines hands the work to paintReportLines, which decodes the lines,
 * fits the font, and asks PrintLayout where each line goes, and then looks at the printer's own
 * state. The preview helper only changes widgets of a dialog that already exists. The dialog's
 * queue, counter and printer flag are shared by the whole process, so what one test leaves there
 * reaches the next until clear() is called.
 */
#include "reports/ReportPrint.h"

#include "base/CodePage.h"
#include "base/Texts.h"
#include "reports/PrintLayout.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QQueue>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

namespace fm {

namespace {
// First in, first out: each exec call uses up one answer.
QQueue<PrinterDialog::Answer> g_answers;
int g_shown = 0;
// -1: ask the system; 0 or 1: as a test said.
int g_printerInstalled = -1;

// The width a line may take in every column of a page: the columns are
// columnWidth apart, and the last one ends at the paper's printable edge.
int narrowestColumn(int pageWidth, int columnWidth)
{
    // Page 1000 and columns 400 wide: columns start at 30, 430 and 830, the last has 170 left, and
    // the result is 170 - 15 = 155.
    int left = 30;
    int narrowest = qMin(columnWidth, pageWidth - left);
    while (left + columnWidth < pageWidth) {
        left += columnWidth;
        narrowest = qMin(narrowest, pageWidth - left);
    }
    // A gap before the next column, so that lines of two columns never touch.
    return qMax(1, narrowest - 15);
}

// The font at the device's resolution, its size lowered until the widest
// text fits the width (never raised).
QFont fittedFont(const QFont &font, QPaintDevice &device, const QList<QString> &texts, int width)
{
    // Binding the font to the device makes its point size count in the device's dots, not the
    // screen's.
    QFont fitted(font, &device);
    const auto widest = [&](const QFont &f) {
        const QFontMetricsF metrics(f, &device);
        qreal most = 0;
        for (const QString &text : texts)
            most = qMax(most, metrics.horizontalAdvance(text));
        return most;
    };
    qreal most = widest(fitted);
    // A font set in pixels has a point size of -1 and cannot be scaled here, so it is returned as
    // it is. Without texts the widest is 0 and the size stays too.
    if (most <= width || fitted.pointSizeF() <= 0)
        return fitted;
    // A first guess in proportion: 9 points, widest text 1200, width 1000 gives 7.5. Text width
    // does not shrink exactly with the size, so the loop measures again and goes down by 0.1 until
    // the text fits or the size reaches 1 point.
    qreal points = fitted.pointSizeF() * width / most;
    for (;;) {
        fitted.setPointSizeF(points);
        most = widest(fitted);
        if (most <= width || points <= 1)
            return fitted;
        points -= 0.1;
    }
}
} // namespace

QString paintReportLines(QPaintDevice &device, const std::function<bool()> &newPage,
                         const QList<QByteArray> &lines, const QFont &font, int columns)
{
    // Checked before the painter begins, so a bad count starts no print job.
    if (columns < 1)
        return QStringLiteral("Cannot print in %1 columns per page.").arg(columns);

    QPainter painter;
    if (!painter.begin(&device))
        return QStringLiteral("The print job could not be started.");
    const int pw = device.width();
    const int ph = device.height();
    PrintLayout layout(pw, ph, columns);
    const int w = layout.columnWidth();
    // All lines are decoded before any is drawn, because the font can only be fitted once the
    // widest text is known.
    CodePage::Decoder decode;
    QList<QString> texts;
    texts.reserve(lines.size());
    for (const QByteArray &bytes : lines)
        texts.append(decode(bytes));

    // The grid's typeface and point size, measured at the device's resolution;
    // smaller where the longest line would not fit its column whole.
    const QFont printerFont = fittedFont(font, device, texts, narrowestColumn(pw, w));
    painter.setFont(printerFont);
    const QFontMetrics metrics(printerFont, &device);
    const int h = metrics.height();
    const int ascent = metrics.ascent();

    QString error;
    for (const QString &text : std::as_const(texts)) {
        // Asked for empty lines too, before they are skipped below: this call is what gives them
        // their height on the page.
        const PrintLayout::Place at = layout.next(h);
        if (at.newPage && !newPage()) {
            // Leaves the loop rather than the function, so that the painter is still ended below.
            error = QStringLiteral("The printer could not start a new page.");
            break;
        }
        if (text.isEmpty())
            continue;
        // drawText wants the baseline while the layout gives the top of the line, hence the
        // ascent.
        const QPoint baseline(at.left, at.top + ascent);
        // Clipping only where it cuts something keeps the output small.
        if (metrics.horizontalAdvance(text) > w) {
            // save and restore keep this line's clip from cutting the lines drawn after it.
            painter.save();
            painter.setClipRect(QRect(at.left, at.top, w, ph - at.top));
            painter.drawText(baseline, text);
            painter.restore();
        } else {
            painter.drawText(baseline, text);
        }
    }
    // end() comes first in the condition so that it runs after an error too; the earlier error is
    // then the one kept.
    if (!painter.end() && error.isEmpty())
        error = QStringLiteral("The print job could not be finished.");
    return error;
}

QString printReportLines(QPrinter &printer, const QList<QByteArray> &lines, const QFont &font,
                         int columns)
{
    QString error = paintReportLines(
        printer, [&printer] { return printer.newPage(); }, lines, font, columns);
    // The printer's state is read only after painting went well, so a more exact message from
    // there is not replaced.
    if (error.isEmpty() && printer.printerState() == QPrinter::Error)
        error = printer.outputFileName().isEmpty()
                    ? QStringLiteral("The printer reported an error.")
                    : QStringLiteral("Cannot write %1.").arg(printer.outputFileName());
    return error;
}

void setUpPdfPrinter(QPrinter &printer, const QString &fileName)
{
    // Set explicitly, so a file name without the .pdf suffix still gets PDF content.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setResolution(600);
    // At 600 dpi a quarter inch is 150 dots on each side.
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}

void makePreviewKeyboardFriendly(QPrintPreviewDialog &preview)
{
    const auto &t = texts().reportWindowTexts;
    int barWidth = 0;
    for (QToolBar *bar : preview.findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            // Separators and embedded fields have no tool button of their own and are skipped.
            auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
            if (!button)
                continue;
            button->setFocusPolicy(Qt::TabFocus);
            QString name = action->text();
            name.remove(QLatin1Char('&'));
            if (name.isEmpty())
                name = action->toolTip();
            button->setAccessibleName(name);
        }
        // Qt's own object name for the button that opens the tools that did not fit; without such
        // a button nothing is done.
        if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
            more->setFocusPolicy(Qt::TabFocus);
            more->setAccessibleName(t[ReportWindowText::PreviewMore]);
        }
        barWidth = qMax(barWidth, bar->sizeHint().width());
    }
    for (QComboBox *zoom : preview.findChildren<QComboBox *>()) {
        zoom->setAccessibleName(t[ReportWindowText::PreviewZoom]);
        if (zoom->lineEdit())
            zoom->lineEdit()->setAccessibleName(t[ReportWindowText::PreviewZoom]);
    }
    for (QLineEdit *field : preview.findChildren<QLineEdit *>()) {
        // The edit inside a combo box already has the zoom name and must not be renamed as the
        // page field.
        if (!qobject_cast<QComboBox *>(field->parentWidget()))
            field->setAccessibleName(t[ReportWindowText::PreviewPage]);
    }
    // As wide as the tool bar, as far as the screen allows.
    const QScreen *screen = preview.screen();
    // Bar 900 and margins 8 on a screen 1024 wide: room is 984 and the minimum 908. On a screen
    // 800 wide it is 760, and the bar overflows.
    const int room = screen ? screen->availableGeometry().width() - 40 : barWidth;
    const int margins = preview.contentsMargins().left() + preview.contentsMargins().right() + 8;
    preview.setMinimumWidth(qMin(barWidth + margins, room));
}

bool PrinterDialog::exec(QPrinter &printer, QWidget *parent)
{
    // Counted before the answer is looked up, so queued answers and real dialogs both count.
    ++g_shown;
    if (!g_answers.isEmpty())
        return g_answers.dequeue()(printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPnt1"));
    return dialog.exec() == QDialog::Accepted;
}

void PrinterDialog::setNextAnswer(Answer answer)
{
    g_answers.enqueue(std::move(answer));
}
int PrinterDialog::shownCount()
{
    return g_shown;
}

bool PrinterDialog::printerInstalled()
{
    // What a test said wins; the system is asked only while the flag is -1.
    if (g_printerInstalled >= 0)
        return g_printerInstalled == 1;
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

void PrinterDialog::setPrinterInstalled(bool installed)
{
    g_printerInstalled = installed ? 1 : 0;
}

void PrinterDialog::askSystemForPrinters()
{
    g_printerInstalled = -1;
}

void PrinterDialog::clear()
{
    g_answers.clear();
    g_shown = 0;
    // Not -1: after clear() the system stays unasked until askSystemForPrinters() is called.
    g_printerInstalled = 1;
}

} // namespace fm
