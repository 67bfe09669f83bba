#include "reports/PrintLayout.h"
#include "reports/ReportPrint.h"

#include <QFontMetrics>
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

#include <climits>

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
                      pa->hasClipping() ? pa->clipBoundingRect().toRect() : QRect()});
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

    void longLinesAreClipped_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("clipRight"); // right edge of the clip, in dots
        QTest::newRow("N=2: at the column's width") << 2 << 30 + 2430;
        QTest::newRow("N=1: at the page edge (W = PW + 30)") << 1 << 30 + 4830;
    }
    void longLinesAreClipped()
    {
        QFETCH(int, columns);
        QFETCH(int, clipRight);
        RecordingDevice device(4800, 3000, 600);
        const QList<QByteArray> lines{QByteArray(400, 'W'), "short"};
        QVERIFY(paintReportLines(
                    device, [&] { return device.newPage(); }, lines, reportFont(), columns)
                    .isEmpty());
        const RecordingEngine &rec = device.engine();
        QCOMPARE(rec.texts.size(), 2);
        const QFontMetrics fm(QFont(reportFont(), &device), &device);
        const int top = 35 + fm.height();
        QVERIFY(rec.texts.at(0).clipped);
        QCOMPARE(rec.texts.at(0).clip, QRect(QPoint(30, top), QPoint(clipRight - 1, 3000 - 1)));
        QVERIFY(!rec.texts.at(1).clipped);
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
};

QTEST_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
