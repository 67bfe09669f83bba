#include "base/CodePage.h"
#include "reports/PrintLayout.h"
#include "reports/ReportPrint.h"
#include "reports/demo/SampleReport.h"

#include <QFontMetrics>
#include <QMap>
#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <tuple>

using namespace fm;

namespace {

// A paged paint device that records where every text goes: the page, the
// baseline point and the clip in force, all in device dots.
class RecordingEngine : public QPaintEngine
{
public:
    struct Text
    {
        int page;
        QPoint baseline;
        QString text;
        bool clipped;
        QRect clip;
        QFont font;
    };

    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override
    {
        ++begun;
        return true;
    }
    bool end() override
    {
        ++ended;
        return true;
    }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        QPainter *pa = painter();
        texts.append({page, p.toPoint(), ti.text(), pa->hasClipping(),
                      pa->hasClipping() ? pa->clipBoundingRect().toRect() : QRect(), pa->font()});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<Text> texts;
    int page = 0;
    int begun = 0;
    int ended = 0;
};

class RecordingDevice : public QPaintDevice
{
public:
    RecordingDevice(int width, int height, int dpi) : m_w(width), m_h(height), m_dpi(dpi) {}
    ~RecordingDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingEngine &engine() const { return m_engine; }
    bool newPage()
    {
        if (failNewPage)
            return false;
        ++m_engine.page;
        return true;
    }
    bool failNewPage = false;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_w;
        case PdmHeight:
            return m_h;
        case PdmWidthMM:
            return m_w * 254 / m_dpi / 10;
        case PdmHeightMM:
            return m_h * 254 / m_dpi / 10;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int m_w, m_h, m_dpi;
    mutable RecordingEngine m_engine;
};

QFont reportFont(int points = 9)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSize(points);
    return f;
}

QList<QByteArray> numberedLines(int count)
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines.append(QByteArray("L") + QByteArray::number(i).rightJustified(4, '0'));
    return lines;
}

} // namespace

class TestPrintLayout : public QObject
{
    Q_OBJECT

private slots:
    // The layout on its own, with worked numbers.
    void columnsAndPages()
    {
        // N = 2 on a page 4800 dots wide: W = 2430; columns at 30 and 2460.
        PrintLayout layout(4800, 1000, 2);
        QCOMPARE(layout.columnWidth(), 2430);
        const int h = 100;
        // h + Top + 60 < 1000 holds for Top = 30, 135, 240, ..., 765 (8 lines);
        // the position moves first, so the job's first line lands at 35 + h.
        QList<int> tops;
        for (int i = 0; i < 8; ++i) {
            const PrintLayout::Place p = layout.next(h);
            QCOMPARE(p.left, 30);
            QCOMPARE(p.page, 0);
            tops << p.top;
        }
        QCOMPARE(tops, (QList<int>{135, 240, 345, 450, 555, 660, 765, 870}));
        // 870 + 160 >= 1000: a new column, its first line at Top 30.
        PrintLayout::Place p = layout.next(h);
        QCOMPARE(p.left, 2460);
        QCOMPARE(p.top, 30);
        QCOMPARE(p.column, 1);
        QVERIFY(!p.newPage);
        for (int i = 0; i < 8; ++i)
            p = layout.next(h);
        QCOMPARE(p.left, 2460);
        QCOMPARE(p.top, 870);
        // 2460 + 2430 >= 4800: the next full column starts a new page.
        p = layout.next(h);
        QCOMPARE(p.page, 1);
        QCOMPARE(p.left, 30);
        QCOMPARE(p.top, 30);
        QVERIFY(p.newPage);
        p = layout.next(h);
        QCOMPARE(p.top, 135); // 30 + h + 5 from the top of the new page
    }

    void columnWidth_data()
    {
        QTest::addColumn<int>("pw");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("columnsPerPage");
        QTest::newRow("N=1") << 4800 << 1 << 4830 << 1;
        QTest::newRow("N=2") << 4800 << 2 << 2430 << 2;
        QTest::newRow("N=3") << 4800 << 3 << 1630 << 3;
        QTest::newRow("N=3, integer division") << 4801 << 3 << 1630 << 3;
        QTest::newRow("N=4") << 4800 << 4 << 1230 << 4;
    }
    void columnWidth()
    {
        QFETCH(int, pw);
        QFETCH(int, n);
        QFETCH(int, w);
        QFETCH(int, columnsPerPage);
        PrintLayout layout(pw, 400, n);
        QCOMPARE(layout.columnWidth(), w);
        // With room for one line a column, count the columns until the page turns.
        int columns = 0;
        for (int i = 0; i < 100; ++i) {
            const PrintLayout::Place p = layout.next(300);
            if (p.newPage)
                break;
            columns = p.column + 1;
            QCOMPARE(p.left, 30 + p.column * w);
        }
        QCOMPARE(columns, columnsPerPage);
    }

    // Painting: every line lands where the layout puts it, on a device that
    // records what is drawn.
    void paintsEveryLineInPlace_data()
    {
        QTest::addColumn<int>("columns");
        QTest::newRow("N=1") << 1;
        QTest::newRow("N=2") << 2;
        QTest::newRow("N=3") << 3;
    }
    void paintsEveryLineInPlace()
    {
        QFETCH(int, columns);
        RecordingDevice device(4800, 3000, 600);
        QList<QByteArray> lines = numberedLines(300);
        lines[5] = QByteArray(); // empty rows take their height too
        lines[6] = QByteArray();
        const QString error = paintReportLines(
            device, [&] { return device.newPage(); }, lines, reportFont(), columns);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const RecordingEngine &rec = device.engine();
        QCOMPARE(rec.begun, 1);
        QCOMPARE(rec.ended, 1);

        const QFont printerFont(reportFont(), &device);
        const QFontMetrics fm(printerFont, &device);
        const int h = fm.height();
        QVERIFY(h > 55); // 9 points at 600 dpi

        // Every non-empty line drawn once, in order.
        QCOMPARE(rec.texts.size(), 298);
        QCOMPARE(rec.texts.first().text, QStringLiteral("L0000"));
        QCOMPARE(rec.texts.at(5).text, QStringLiteral("L0007"));

        // The job's first line: Left 30, Top 35 + h.
        QCOMPARE(rec.texts.first().baseline, QPoint(30, 35 + h + fm.ascent()));
        // The two empty rows leave a gap of three steps.
        QCOMPARE(rec.texts.at(5).baseline.y() - rec.texts.at(4).baseline.y(), 3 * (h + 5));

        // Replay the rule over all 300 rows and compare every drawn position.
        PrintLayout expected(4800, 3000, columns);
        int drawn = 0;
        int pages = 1;
        for (int i = 0; i < lines.size(); ++i) {
            const PrintLayout::Place p = expected.next(h);
            pages = p.page + 1;
            if (lines.at(i).isEmpty())
                continue;
            const RecordingEngine::Text &t = rec.texts.at(drawn++);
            QCOMPARE(t.page, p.page);
            QCOMPARE(t.baseline, QPoint(p.left, p.top + fm.ascent()));
            QVERIFY(!t.clipped); // short lines need no clip
        }
        QCOMPARE(rec.page + 1, pages);
        QVERIFY(pages > 1);
        // Later columns and pages start at Top 30.
        bool sawColumnStart = false;
        for (int i = 1; i < rec.texts.size(); ++i) {
            if (rec.texts.at(i).baseline.x() != rec.texts.at(i - 1).baseline.x() ||
                rec.texts.at(i).page != rec.texts.at(i - 1).page) {
                QCOMPARE(rec.texts.at(i).baseline.y(), 30 + fm.ascent());
                sawColumnStart = true;
            }
        }
        QVERIFY(sawColumnStart);
    }

    // A line longer than its column is not cut: the whole job's font gets
    // smaller until the longest line fits the narrowest column (the last one
    // ends at the page's edge), with a gap before the next column.
    void longLinesShrinkTheFont_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("room"); // the narrowest column less the gap, in dots
        QTest::newRow("N=2: the last column ends at the page edge") << 2 << 4800 - 2460 - 15;
        QTest::newRow("N=1: the page edge (W = PW + 30)") << 1 << 4800 - 30 - 15;
    }
    void longLinesShrinkTheFont()
    {
        QFETCH(int, columns);
        QFETCH(int, room);
        RecordingDevice device(4800, 3000, 600);
        // Long enough to need a smaller font, short enough to fit above the
        // smallest size (1 pt, where whole-dot advances stop shrinking).
        const QString longLine(200, 'W');
        const QList<QByteArray> lines{longLine.toLatin1(), "short"};
        QVERIFY(paintReportLines(
                    device, [&] { return device.newPage(); }, lines, reportFont(), columns)
                    .isEmpty());
        const RecordingEngine &rec = device.engine();
        QCOMPARE(rec.texts.size(), 2);
        const QFont used = rec.texts.at(0).font;
        QVERIFY2(used.pointSizeF() < 9, qPrintable(QString::number(used.pointSizeF())));
        QCOMPARE(rec.texts.at(1).font, used); // one size for the whole job
        const QFontMetricsF fm(used, &device);
        QVERIFY2(fm.horizontalAdvance(longLine) <= room,
                 qPrintable(QString::number(fm.horizontalAdvance(longLine))));
        // Not much smaller than needed.
        QVERIFY(fm.horizontalAdvance(longLine) > room * 0.9);
        QVERIFY(!rec.texts.at(0).clipped);
        // The lines stand where the layout puts them at the smaller height.
        QCOMPARE(rec.texts.at(0).baseline.y(),
                 35 + QFontMetrics(used, &device).height() + QFontMetrics(used, &device).ascent());
    }

    void zeroColumnsStartsNoJob()
    {
        RecordingDevice device(4800, 3000, 600);
        const QString error = paintReportLines(
            device, [&] { return device.newPage(); }, numberedLines(10), reportFont(), 0);
        QVERIFY(!error.isEmpty());
        QCOMPARE(device.engine().begun, 0);
        QVERIFY(device.engine().texts.isEmpty());
    }

    void failedPageEndsTheJobWithWhatWasDrawn()
    {
        RecordingDevice device(4800, 1000, 600);
        device.failNewPage = true;
        const QString error = paintReportLines(
            device, [&] { return device.newPage(); }, numberedLines(500), reportFont(), 2);
        QVERIFY(!error.isEmpty());
        QCOMPARE(device.engine().ended, 1); // closed, not left open
        QVERIFY(!device.engine().texts.isEmpty());
        for (const auto &t : device.engine().texts)
            QCOMPARE(t.page, 0);
    }

    // The same layout in a real PDF, read back with pdftotext: positions in
    // points are dots * 72 / 600 plus the quarter-inch margin.
    void pdfOutputPositions()
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        setUpPdfPrinter(printer, pdf);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        QCOMPARE(printer.width(), 4800); // 8 inches printable at 600 dpi
        const QList<QByteArray> lines = numberedLines(200);
        QVERIFY(printReportLines(printer, lines, reportFont(), 2).isEmpty());

        QProcess run;
        run.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(run.waitForFinished(20000));
        const QString html = QString::fromUtf8(run.readAllStandardOutput());
        QRegularExpression pageRe(QStringLiteral("<page "));
        QRegularExpression wordRe(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                           "yMax=\"([0-9.]+)\">(L\\d+)</word>"));
        struct Word
        {
            int page;
            double x, yMin, yMax;
            QString text;
        };
        QList<Word> words;
        int page = -1;
        qsizetype pos = 0;
        while (true) {
            const auto pm = pageRe.match(html, pos);
            const auto wm = wordRe.match(html, pos);
            if (!wm.hasMatch())
                break;
            if (pm.hasMatch() && pm.capturedStart() < wm.capturedStart()) {
                ++page;
                pos = pm.capturedEnd();
                continue;
            }
            words.append({page, wm.captured(1).toDouble(), wm.captured(2).toDouble(),
                          wm.captured(3).toDouble(), wm.captured(4)});
            pos = wm.capturedEnd();
        }
        QCOMPARE(words.size(), lines.size());

        const QFontMetrics fm(QFont(reportFont(), &printer), &printer);
        const int h = fm.height();
        const double dot = 72.0 / 600.0, margin = 18.0;
        PrintLayout expected(4800, printer.height(), 2);
        for (int i = 0; i < lines.size(); ++i) {
            const PrintLayout::Place p = expected.next(h);
            const Word &w = words.at(i);
            QCOMPARE(w.text, QString::fromLatin1(lines.at(i)));
            QCOMPARE(w.page, p.page);
            QVERIFY2(qAbs(w.x - (margin + p.left * dot)) < 0.2,
                     qPrintable(QString("%1 at x %2").arg(w.text).arg(w.x)));
            // The text's baseline sits at Top + ascent; its box spans it.
            const double baseline = margin + (p.top + fm.ascent()) * dot;
            QVERIFY2(w.yMin < baseline && baseline < w.yMax,
                     qPrintable(QString("%1 baseline %2 box %3-%4")
                                    .arg(w.text)
                                    .arg(baseline)
                                    .arg(w.yMin)
                                    .arg(w.yMax)));
        }
        // Column 2 begins at 2460 dots: 18 + 295.2 points.
        bool secondColumn = false;
        for (const Word &w : words)
            secondColumn |= qAbs(w.x - (margin + 2460 * dot)) < 0.2;
        QVERIFY(secondColumn);
        QVERIFY(words.last().page >= 1);
    }

    // Every printed line is whole, however many columns at whatever size: a
    // register report printed to PDF and read back with pdftotext gives each
    // line, and no word runs past its column or the paper's printable edge.
    void printedLinesAreWhole_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("points");
        QTest::newRow("5 columns at 9 pt") << 5 << 9;
        QTest::newRow("4 columns at 11 pt") << 4 << 11;
        QTest::newRow("4 columns at 12 pt") << 4 << 12;
        QTest::newRow("3 columns at 9 pt") << 3 << 9;
        QTest::newRow("2 columns at 9 pt") << 2 << 9;
    }
    void printedLinesAreWhole()
    {
        QFETCH(int, columns);
        QFETCH(int, points);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        setUpPdfPrinter(printer, pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        const QByteArray codePage = CodePage::name();
        CodePage::setName("windows-1253");
        const QList<QByteArray> lines = SampleReportLines(40);
        QVERIFY(printReportLines(printer, lines, reportFont(points), columns).isEmpty());
        QStringList expected;
        for (const QByteArray &line : lines) {
            const QString text = CodePage::decode(line).simplified();
            if (!text.isEmpty())
                expected << text;
        }
        CodePage::setName(codePage);

        QProcess run;
        run.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QVERIFY(run.waitForFinished(60000));
        const QString html = QString::fromUtf8(run.readAllStandardOutput());
        const QRegularExpression tokenRe(
            QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                           "xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
        // Page, column and line of every word, in points; the layout's dots
        // are 72/600 points, after the quarter-inch margin.
        const double dot = 72.0 / 600.0, margin = 18.0;
        const int pw = printer.width();
        const int w = PrintLayout(pw, printer.height(), columns).columnWidth();
        QMap<std::tuple<int, int, int>, QList<std::pair<double, QString>>> printed;
        int page = -1;
        for (auto it = tokenRe.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QStringLiteral("<page"))) {
                ++page;
                continue;
            }
            const double x = m.captured(1).toDouble();
            const double xMax = m.captured(3).toDouble();
            const int column = int(((x - margin) / dot - 30 + 1) / w);
            const int columnLeft = 30 + column * w;
            const double right = margin + qMin(columnLeft + w, pw) * dot;
            const QString word = m.captured(4)
                                     .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                                     .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                                     .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            QVERIFY2(xMax <= right + 0.5,
                     qPrintable(QStringLiteral("%1 ends at %2, its column at %3")
                                    .arg(word)
                                    .arg(xMax)
                                    .arg(right)));
            const int line = qRound(m.captured(2).toDouble() * 2);
            printed[{page, column, line}].append({x, word});
        }
        QStringList read;
        for (auto &words : printed) {
            std::sort(words.begin(), words.end());
            QStringList parts;
            for (const auto &word : std::as_const(words))
                parts << word.second;
            read << parts.join(QLatin1Char(' '));
        }
        QCOMPARE(read.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(read.at(i), expected.at(i));
    }
};

QTEST_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
