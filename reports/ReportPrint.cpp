#include "reports/ReportPrint.h"

#include "base/CodePage.h"
#include "reports/PrintLayout.h"

#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QQueue>

namespace fm {

namespace {
QQueue<PrinterDialog::Answer> g_answers;
int g_shown = 0;
} // namespace

QString paintReportLines(QPaintDevice &device, const std::function<bool()> &newPage,
                         const QList<QByteArray> &lines, const QFont &font, int columns)
{
    if (columns < 1)
        return QStringLiteral("Cannot print in %1 columns per page.").arg(columns);

    QPainter painter;
    if (!painter.begin(&device))
        return QStringLiteral("The print job could not be started.");
    // The grid's typeface and point size, measured at the device's resolution.
    const QFont printerFont(font, &device);
    painter.setFont(printerFont);
    const QFontMetrics metrics(printerFont, &device);
    const int h = metrics.height();
    const int ascent = metrics.ascent();
    const int pw = device.width();
    const int ph = device.height();

    PrintLayout layout(pw, ph, columns);
    const int w = layout.columnWidth();
    CodePage::Decoder decode;

    QString error;
    for (const QByteArray &bytes : lines) {
        const PrintLayout::Place at = layout.next(h);
        if (at.newPage && !newPage()) {
            error = QStringLiteral("The printer could not start a new page.");
            break;
        }
        if (bytes.isEmpty())
            continue;
        const QString text = decode(bytes);
        const QPoint baseline(at.left, at.top + ascent);
        // Clipping only where it cuts something keeps the output small.
        if (metrics.horizontalAdvance(text) > w) {
            painter.save();
            painter.setClipRect(QRect(at.left, at.top, w, ph - at.top));
            painter.drawText(baseline, text);
            painter.restore();
        } else {
            painter.drawText(baseline, text);
        }
    }
    if (!painter.end() && error.isEmpty())
        error = QStringLiteral("The print job could not be finished.");
    return error;
}

QString printReportLines(QPrinter &printer, const QList<QByteArray> &lines, const QFont &font,
                         int columns)
{
    QString error = paintReportLines(
        printer, [&printer] { return printer.newPage(); }, lines, font, columns);
    if (error.isEmpty() && printer.printerState() == QPrinter::Error)
        error = printer.outputFileName().isEmpty()
                    ? QStringLiteral("The printer reported an error.")
                    : QStringLiteral("Cannot write %1.").arg(printer.outputFileName());
    return error;
}

void setUpPdfPrinter(QPrinter &printer, const QString &fileName)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setResolution(600);
    printer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}

bool PrinterDialog::exec(QPrinter &printer, QWidget *parent)
{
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

void PrinterDialog::clear()
{
    g_answers.clear();
    g_shown = 0;
}

} // namespace fm
