#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>

class QPaintDevice;
class QPrinter;
class QWidget;

namespace fm {

// Paints report lines on a paged device in the column layout of PrintLayout,
// in printer dots: PW and PH are the device's width and height (the printable
// area), the font is the report grid's font at the device's resolution (its
// size lowered just enough, when the longest line would not fit whole in the
// narrowest column: the last one ends at the paper's edge), and every line
// (empty ones too) takes the font's height. newPage starts the next
// page and returns false when it cannot. Returns an empty string, or what went
// wrong; the job is ended (closed, not discarded) either way.
// columns must be 1 or more.
QString paintReportLines(QPaintDevice &device, const std::function<bool()> &newPage,
                         const QList<QByteArray> &lines, const QFont &font, int columns);

// The same on a printer (newPage is the printer's); also reports a printer
// that ends in its error state.
QString printReportLines(QPrinter &printer, const QList<QByteArray> &lines, const QFont &font,
                         int columns);

// A printer set up to write a PDF file the way a 600 dpi office printer prints:
// quarter-inch unprintable margins.
void setUpPdfPrinter(QPrinter &printer, const QString &fileName);

// The printer dialog dlgPnt1. Tests queue answers (a function that may set up
// the printer, e.g. to write a PDF, and returns whether the operator pressed
// Print); without a queued answer the real dialog is shown.
class PrinterDialog
{
public:
    using Answer = std::function<bool(QPrinter &)>;
    static bool exec(QPrinter &printer, QWidget *parent);
    static void setNextAnswer(Answer answer);
    static int shownCount(); // how many times the dialog was asked for
    static void clear();
};

} // namespace fm
