/*
 * Tests the simulated fiscal memory in-process, with no port involved: report pages, the choice of
 * closures, request blocks, and the status and info blocks. A report test settles a MemoryShape,
 * builds a FiscalMemory from it and asks for a report kind over a ReportRange; pages are numbered
 * from 1 and hold 256 bytes. Ten 24-byte lines fill the front of a page, and the end mark sits in
 * its last two bytes. The static functions of FiscalMemory read such blocks and convert requests
 * both ways. No test leaves state for another, so their order does not matter.
 */
#include "tools/ecrsim/FiscalMemory.h"

#include <QtTest>

using namespace fm;

namespace {

ReportRange zRange(uint32_t from, uint32_t to, bool toEnd = false)
{
    ReportRange r;
    r.type = 0;
    r.from = from;
    r.to = to;
    r.toEnd = toEnd;
    return r;
}

// Dates are decimal DDMMYY: 311213 is 31 December 2013. A day below 10 loses its leading zero, so
// 10113 is 1 January 2013; written as 010113 it would be an octal literal in C++.
ReportRange dateRange(uint32_t from, uint32_t to, bool toEnd = false)
{
    ReportRange r = zRange(from, to, toEnd);
    r.type = 1;
    return r;
}

// A line as the PC takes it: the bytes up to the first 0.
QByteArray lineText(const QByteArray &page, int k)
{
    const QByteArray raw = FiscalMemory::pageLine(page, k);
    const int zero = raw.indexOf('\0');
    // A line that uses all 24 bytes has no terminator, so a missing 0 means the whole line is
    // text.
    return zero < 0 ? raw : raw.left(zero);
}

// Walks the pages in order and drops lines whose first byte is 0. The result can therefore be
// compared with lineCount(), although some line slots on the pages are skipped.
QList<QByteArray> allLines(const FiscalMemory &m, ReportKind kind, const ReportRange &range)
{
    QList<QByteArray> lines;
    const uint32_t pages = m.pageCount(kind, range);
    for (uint32_t p = 1; p <= pages; ++p) {
        const QByteArray page = m.page(kind, range, p);
        for (int k = 0; k < 10; ++k)
            if (!lineText(page, k).isEmpty())
                lines << lineText(page, k);
    }
    return lines;
}

} // namespace

// Qt calls a slot once for each row of the _data slot with the same name, so the two names must be
// kept in step.
class TestFiscalMemory : public QObject
{
    Q_OBJECT

private slots:
    void endMarkOnlyOnTheLastPage_data();
    void endMarkOnlyOnTheLastPage();
    void sameShapeSamePages();
    void detailLineCounts_data();
    void detailLineCounts();
    void linesShowWhatThePcMustCopeWith();
    void summaryLastPage();
    void pagesOption_data();
    void pagesOption();
    void rangesSelectClosures_data();
    void rangesSelectClosures();
    void requestDataRoundTrip_data();
    void requestDataRoundTrip();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void statusAndInfo();
};

void TestFiscalMemory::endMarkOnlyOnTheLastPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("lines");
    // -1 leaves the number of lines to the range; 0 or more replaces it, whatever the range
    // covers.
    QTest::newRow("detail from the range") << int(ReportKind::Detail) << qint64(-1);
    QTest::newRow("summary from the range") << int(ReportKind::Summary) << qint64(-1);
    QTest::newRow("detail, no line") << int(ReportKind::Detail) << qint64(0);
    QTest::newRow("summary, no line") << int(ReportKind::Summary) << qint64(0);
    QTest::newRow("detail, 9 lines") << int(ReportKind::Detail) << qint64(9);
    QTest::newRow("detail, 500 lines") << int(ReportKind::Detail) << qint64(500);
}

void TestFiscalMemory::endMarkOnlyOnTheLastPage()
{
    QFETCH(int, kind);
    QFETCH(qint64, lines);
    MemoryShape shape;
    shape.lines = lines;
    const FiscalMemory m(shape);
    const ReportRange range = zRange(3, 17);
    const uint32_t pages = m.pageCount(ReportKind(kind), range);
    QVERIFY(pages >= 1);
    int lonePairs = 0;
    for (uint32_t p = 1; p <= pages; ++p) {
        const QByteArray page = m.page(ReportKind(kind), range, p);
        QCOMPARE(page.size(), 256);
        QCOMPARE(FiscalMemory::isLastPage(page), p == pages);
        // These pages have just been required not to count as last, so each hit is a page where
        // one end byte is 0xA5 and the end mark must still be denied.
        if (p < pages && (uint8_t(page[254]) == 0xA5 || uint8_t(page[255]) == 0xA5))
            ++lonePairs;
    }
    // Short reports may have no such page, so they are let off. 500 lines at no more than ten a
    // page make at least 50 pages, so that row does reach the check.
    if (pages > 3)
        QVERIFY(lonePairs > 0); // a single 0xA5 must not pass for the end mark
    // Page numbers outside 1 to pageCount() give an empty array, not a blank page of 256 bytes.
    QVERIFY(m.page(ReportKind(kind), range, 0).isEmpty());
    QVERIFY(m.page(ReportKind(kind), range, pages + 1).isEmpty());
}

void TestFiscalMemory::sameShapeSamePages()
{
    MemoryShape shape;
    shape.zCount = 120;
    // Two separate objects with equal shapes must agree byte for byte: page content may depend on
    // shape, kind and range, but not on chance or on which pages were read before.
    const FiscalMemory a(shape), b(shape);
    const ReportRange range = zRange(1, 0, true);
    for (ReportKind kind : {ReportKind::Detail, ReportKind::Summary}) {
        QCOMPARE(a.pageCount(kind, range), b.pageCount(kind, range));
        for (uint32_t p = 1; p <= a.pageCount(kind, range); ++p)
            QCOMPARE(a.page(kind, range, p), b.page(kind, range, p));
    }
    // Other ranges give other reports.
    QVERIFY(a.page(ReportKind::Detail, zRange(1, 5), 1) !=
            a.page(ReportKind::Detail, zRange(2, 5), 1));
}

void TestFiscalMemory::detailLineCounts_data()
{
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<int>("pages");
    // A report without lines still has one page, because the end mark needs a page to stand on.
    QTest::newRow("none") << qint64(0) << 1;
    QTest::newRow("one") << qint64(1) << 1;
    QTest::newRow("two") << qint64(2) << 1;
    QTest::newRow("nine fill a page with one skip") << qint64(9) << 1;
    QTest::newRow("ten spill onto page 2") << qint64(10) << 2;
    // 584 pages for 5000 lines is about 8.6 lines a page: fewer than the ten slots, since skipped
    // lines take up room without being counted.
    QTest::newRow("five thousand") << qint64(5000) << 584;
}

void TestFiscalMemory::detailLineCounts()
{
    QFETCH(qint64, lines);
    QFETCH(int, pages);
    MemoryShape shape;
    shape.lines = lines;
    const FiscalMemory m(shape);
    // Ten closures would give 6 * 10 + 2 = 62 lines by themselves; shape.lines overrides that,
    // while the range still appears in the last line.
    const ReportRange range = zRange(1, 10);
    QCOMPARE(m.lineCount(ReportKind::Detail, range), lines);
    QCOMPARE(m.pageCount(ReportKind::Detail, range), uint32_t(pages));
    const QList<QByteArray> got = allLines(m, ReportKind::Detail, range);
    QCOMPARE(got.size(), int(lines));
    // The register sends the title and the range last; the PC puts them on top.
    if (lines >= 2) {
        // Title and range are part of the line count, so with two lines they are the whole report.
        QCOMPARE(got.at(got.size() - 2),
                 FiscalMemory::greek(QStringLiteral("ΑΝΑΛΥΤΙΚΗ ΑΝΑΦΟΡΑ Φ.Μ.")));
        QCOMPARE(got.last(), QByteArray("Z 0001 - 0010"));
    }
}

void TestFiscalMemory::linesShowWhatThePcMustCopeWith()
{
    const FiscalMemory m;
    const ReportRange range = zRange(1, 4);
    const uint32_t pages = m.pageCount(ReportKind::Detail, range);
    // Four closures make 6 * 4 + 2 = 26 lines, and with ten slots a page these need at least three
    // pages.
    QVERIFY(pages >= 3);
    int full = 0, innerZero = 0, skipped = 0, national = 0;
    for (uint32_t p = 1; p <= pages; ++p) {
        const QByteArray page = m.page(ReportKind::Detail, range, p);
        for (int k = 0; k < 10; ++k) {
            const QByteArray raw = FiscalMemory::pageLine(page, k);
            const int zero = raw.indexOf('\0');
            if (zero < 0)
                ++full;
            else if (zero == 0 && raw.count('\0') < 24)
                ++skipped; // first byte 0 and text after it
            else if (zero > 0 && raw.mid(zero).count('\0') < raw.size() - zero)
                ++innerZero; // cut at an inner 0 with text after it
            // The cast matters where char is signed: a byte such as 0xC1 would then be negative
            // and never fall into the range.
            for (char c : raw)
                if (uint8_t(c) >= 0xC1 && uint8_t(c) <= 0xF9)
                    ++national;
        }
    }
    QVERIFY(full > 0);
    QVERIFY(innerZero > 0);
    QVERIFY(skipped > 0);
    QVERIFY(national > 0);
}

void TestFiscalMemory::summaryLastPage()
{
    MemoryShape shape;
    const ReportRange range = zRange(5, 7);
    {
        const FiscalMemory m(shape);
        const uint32_t pages = m.pageCount(ReportKind::Summary, range);
        // Three closures at two lines each. Unlike the detail report, the summary does not count
        // its title and range as lines.
        QCOMPARE(m.lineCount(ReportKind::Summary, range), qint64(6));
        QCOMPARE(pages, 2u); // six body lines on page 1, then the last page
        const QByteArray last = m.page(ReportKind::Summary, range, pages);
        QCOMPARE(lineText(last, 2), FiscalMemory::greek(QStringLiteral("ΣΥΝΟΠΤΙΚΗ ΑΝΑΦΟΡΑ Φ.Μ.")));
        QCOMPARE(lineText(last, 3), QByteArray("Z 0005 - 0007"));
        QVERIFY(!lineText(last, 0).isEmpty()); // other lines of the last page are not for the grid
    }
    {
        shape.blankSummaryHeader = true;
        const FiscalMemory m(shape);
        const QByteArray last =
            m.page(ReportKind::Summary, range, m.pageCount(ReportKind::Summary, range));
        QCOMPARE(last.at(48), '\0');
        QVERIFY(FiscalMemory::pageLine(last, 2).count('\0') < 24);
        QCOMPARE(FiscalMemory::pageLine(last, 3), QByteArray(24, '\0'));
    }
    {
        // The shape is shared by the three blocks, so the flag set in the one before has to be
        // cleared here.
        shape.blankSummaryHeader = false;
        shape.lines = 0;
        const FiscalMemory m(shape);
        QCOMPARE(m.pageCount(ReportKind::Summary, range), 1u); // the first page is the last
        QVERIFY(FiscalMemory::isLastPage(m.page(ReportKind::Summary, range, 1)));
    }
}

void TestFiscalMemory::pagesOption_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("pages");
    // 70000 is above 65535, so a page count or page number cut to 16 bits would fail this row.
    for (qint64 p : {1, 2, 500, 20000, 70000}) {
        QTest::addRow("detail %lld", p) << int(ReportKind::Detail) << p;
        QTest::addRow("summary %lld", p) << int(ReportKind::Summary) << p;
    }
}

void TestFiscalMemory::pagesOption()
{
    QFETCH(int, kind);
    QFETCH(qint64, pages);
    MemoryShape shape;
    shape.pages = pages;
    const FiscalMemory m(shape);
    const ReportRange range = dateRange(10113, 311213);
    QCOMPARE(m.pageCount(ReportKind(kind), range), uint32_t(pages));
    QVERIFY(FiscalMemory::isLastPage(m.page(ReportKind(kind), range, uint32_t(pages))));
    if (pages > 1) {
        const QByteArray before = m.page(ReportKind(kind), range, uint32_t(pages - 1));
        QVERIFY(!FiscalMemory::isLastPage(before));
        // Either of the first two lines will do, as one of them may be a skipped line that starts
        // with 0.
        QVERIFY(!lineText(before, 0).isEmpty() || !lineText(before, 1).isEmpty());
    }
}

void TestFiscalMemory::rangesSelectClosures_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<bool>("toEnd");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // The default memory holds closures 1 to 400, one a day, with closure 1 on 2 January 2013. So
    // 20113 to 110113 gives 1 to 10, and 10214, 1 February 2014, is closure 396. A first of 0
    // marks a range that must be refused.
    QTest::newRow("z 1-10") << 0 << 1u << 10u << false << 1 << 10;
    QTest::newRow("z 0 starts at 1") << 0 << 0u << 3u << false << 1 << 3;
    QTest::newRow("z to the end") << 0 << 395u << 0u << true << 395 << 400;
    QTest::newRow("z past the end is cut") << 0 << 399u << 9999u << false << 399 << 400;
    QTest::newRow("z beyond the memory") << 0 << 401u << 500u << false << 0 << 0;
    QTest::newRow("z reversed") << 0 << 10u << 5u << false << 0 << 0;
    QTest::newRow("dates in January") << 1 << 20113u << 110113u << false << 1 << 10;
    // As plain numbers 301213 is greater than 20114 and the range would look reversed; as dates it
    // runs from 30 December 2013 to 2 January 2014.
    QTest::newRow("dates over new year, compared as dates")
        << 1 << 301213u << 20114u << false << 363 << 366;
    QTest::newRow("dates to the end") << 1 << 10214u << 0u << true << 396 << 400;
    QTest::newRow("dates before the memory") << 1 << 10196u << 10113u << false << 0 << 0;
}

void TestFiscalMemory::rangesSelectClosures()
{
    QFETCH(int, type);
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(bool, toEnd);
    QFETCH(int, first);
    QFETCH(int, last);
    const FiscalMemory m;
    ReportRange r = zRange(from, to, toEnd);
    r.type = type;
    int a = 0, b = 0;
    QCOMPARE(m.resolve(r, &a, &b), first > 0);
    QCOMPARE(m.accepts(r), first > 0);
    if (first > 0) {
        QCOMPARE(a, first);
        QCOMPARE(b, last);
        // For closures 1 to 10 this is 62 detail lines and 20 summary lines.
        QCOMPARE(m.lineCount(ReportKind::Detail, r), qint64(6 * (last - first + 1) + 2));
        QCOMPARE(m.lineCount(ReportKind::Summary, r), qint64(2 * (last - first + 1)));
    }
    QCOMPARE(m.dateOfZ(365), QDate(2014, 1, 1));
}

void TestFiscalMemory::requestDataRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    QTest::addColumn<bool>("toEnd");
    QTest::addColumn<QByteArray>("bytes"); // data bytes 2 onward
    // The range type comes first, then both ends as packed decimal digits: two bytes each for
    // closure numbers, so 12 becomes 00 12, and three bytes each for dates. An open end is sent as
    // all FF.
    QTest::newRow("z") << 0 << 12u << 3456u << false << QByteArray::fromHex("0000123456");
    QTest::newRow("z to end") << 0 << 1u << 0u << true << QByteArray::fromHex("000001ffff");
    QTest::newRow("date") << 1 << 10196u << 311213u << false
                          << QByteArray::fromHex("01010196311213");
    QTest::newRow("date to end") << 1 << 10196u << 0u << true
                                 << QByteArray::fromHex("01010196ffffff");
}

void TestFiscalMemory::requestDataRoundTrip()
{
    QFETCH(int, type);
    QFETCH(uint, from);
    QFETCH(uint, to);
    QFETCH(bool, toEnd);
    QFETCH(QByteArray, bytes);
    ReportRange r = zRange(from, to, toEnd);
    r.type = type;
    const QByteArray data = FiscalMemory::requestData(r);
    QCOMPARE(data.size(), 256);
    QCOMPARE(data.mid(2, bytes.size()), bytes);
    QCOMPARE(data.left(2), QByteArray(2, '\0'));
    QCOMPARE(data.mid(2 + bytes.size()), QByteArray(254 - bytes.size(), '\0'));
    ReportRange back;
    QVERIFY(FiscalMemory::parseRequest(reinterpret_cast<const uint8_t *>(data.constData()), &back));
    QCOMPARE(back.type, type);
    QCOMPARE(back.from, from);
    QCOMPARE(back.toEnd, toEnd);
    // With an open end the block carries FF bytes in place of the number, so there is no value to
    // compare.
    if (!toEnd)
        QCOMPARE(back.to, to);
}

void TestFiscalMemory::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("head"); // data bytes 0 onward
    QTest::newRow("range type 2") << QByteArray::fromHex("0000020001");
    QTest::newRow("bcd digit above 9") << QByteArray::fromHex("0000000a010002");
    QTest::newRow("day 32") << QByteArray::fromHex("000001320113010213");
    QTest::newRow("month 13") << QByteArray::fromHex("000001011313010213");
    QTest::newRow("page number, not a request") << QByteArray::fromHex("0100000001");
}

void TestFiscalMemory::malformedRequestsAreRefused()
{
    QFETCH(QByteArray, head);
    QByteArray data(256, '\0');
    // parseRequest() gets a bare pointer without a length, so the short head is laid over a full
    // block of 256 zero bytes.
    data.replace(0, head.size(), head);
    ReportRange r;
    QVERIFY(!FiscalMemory::parseRequest(reinterpret_cast<const uint8_t *>(data.constData()), &r));
}

void TestFiscalMemory::statusAndInfo()
{
    MemoryShape shape;
    // 258 is 0x0102: its two low bytes differ, so a wrong byte order shows up.
    shape.zCount = 258;
    const FiscalMemory m(shape);
    const QByteArray closed = m.statusData(true), open = m.statusData(false);
    QCOMPARE(closed.size(), 256);
    QVERIFY(closed.at(15) != 0);
    QCOMPARE(open.at(15), '\0');
    QCOMPARE(uint8_t(closed[0]), uint8_t(0x80));
    QCOMPARE(closed.mid(3, 4), QByteArray::fromHex("02010000")); // 258, least significant first
    QCOMPARE(closed.mid(7, 4), QByteArray::fromHex("00000e9e")); // 3742, most significant first

    const QByteArray info = FiscalMemory::infoData("QRV 9", 0xBEEF);
    QCOMPARE(info.size(), 256);
    QCOMPARE(info.mid(12, 2), QByteArray::fromHex("efbe"));
    // The explicit length 6 keeps the closing 0 in the expected value; without it the array would
    // end after "QRV 9".
    QCOMPARE(info.mid(17, 6), QByteArray("QRV 9\0", 6));
    QCOMPARE(info.left(4), QByteArray::fromHex("34120000"));
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestFiscalMemory)
#include "tst_fiscalmemory.moc"
