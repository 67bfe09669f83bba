#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>

class QPaintDevice;
class QPrintPreviewDialog;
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

// Qt's print preview for the keyboard and screen readers: every tool button
// a Tab stop named by its action, the page and zoom fields named, and the
// window wide enough for its tool bar (no overflow button where the screen
// has room; a named one where it has not).
void makePreviewKeyboardFriendly(QPrintPreviewDialog &preview);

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
    // Whether the system has a printer at all (without one, Windows shows no
    // dialog). Tests say so with setPrinterInstalled; clear() goes back to "yes".
    static bool printerInstalled();
    static void setPrinterInstalled(bool installed);
    // The system's answer again (tests that look at the real one).
    static void askSystemForPrinters();
    static void clear();
};

} // namespace fm
