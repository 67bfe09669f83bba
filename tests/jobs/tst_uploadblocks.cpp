/*
 * Checks the upload's request blocks byte by byte, how lines and the last-page mark are read from
 * a 256-byte answer, and the order in which those lines become report rows. The functions under
 * test work on plain arrays, line lists and a ReportLines model, so neither a port nor a window is
 * needed. The request tests fill their buffer with junk first, which proves that the writers clear
 * what they do not set.
 */
#include "jobs/UploadBlocks.h"
#include "jobs/UploadFlow.h"

#include "store/ReportLines.h"

#include <QtTest>
#include <cstring>

using namespace fm;

namespace {
// Takes ints because a braced 0x98 or 0xFF would be a narrowing error where char is signed; the
// cast keeps the low 8 bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QList<QByteArray> rowsOf(const ReportLines &model)
{
    return model.lines();
}
} // namespace

// QtTest runs a slot once per row of the slot with the same name plus _data. Column names and
// types must agree with the QFETCH lines in the test.
class TestUploadBlocks : public QObject
{
    Q_OBJECT

private slots:
    // Numbers go out as decimal digits, two to a byte, high pair first: 9876 becomes 0x98 0x76.
    // Dates have six digits, so 10196 stands for 010196 and gives 01 01 96.
    void reportRequest_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("toEnd");
        QTest::addColumn<QByteArray>("head"); // bytes 0..9
        QTest::newRow("z 1..1") << 0 << 1 << 1 << false
                                << bytes({0, 0, 0, 0x00, 0x01, 0x00, 0x01, 0, 0, 0});
        QTest::newRow("z 12..9876")
            << 0 << 12 << 9876 << false << bytes({0, 0, 0, 0x00, 0x12, 0x98, 0x76, 0, 0, 0});
        // The upper limit 3 is passed but must be ignored: 0xFF fills its place instead of 00 03.
        QTest::newRow("z to end") << 0 << 705 << 3 << true
                                  << bytes({0, 0, 0, 0x07, 0x05, 0xFF, 0xFF, 0, 0, 0});
        QTest::newRow("z above 4 digits keeps the low ones")
            << 0 << 12345 << 0 << false << bytes({0, 0, 0, 0x23, 0x45, 0x00, 0x00, 0, 0, 0});
        // Byte 2 carries the range type. A date takes three bytes, so the pair fills bytes 3 to 8,
        // where a Z pair ends at byte 6.
        QTest::newRow("date defaults") << 1 << 10196 << 311295 << false
                                       << bytes({0, 0, 1, 0x01, 0x01, 0x96, 0x31, 0x12, 0x95, 0});
        QTest::newRow("date to end") << 1 << 150613 << 311295 << true
                                     << bytes({0, 0, 1, 0x15, 0x06, 0x13, 0xFF, 0xFF, 0xFF, 0});
    }
    void reportRequest()
    {
        QFETCH(int, type);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, toEnd);
        QFETCH(QByteArray, head);
        UploadRange r;
        r.rangeType = type;
        // The pair of the other range type must play no part.
        r.zFrom = type == 0 ? from : 4444;
        r.zTo = type == 0 ? to : 5555;
        // True for the unused type, so a writer that looks at the wrong flag puts out 0xFF and
        // fails.
        r.zToEnd = type == 0 ? toEnd : true;
        r.dateFrom = type == 1 ? from : 222222;
        r.dateTo = type == 1 ? to : 333333;
        r.dateToEnd = type == 1 ? toEnd : true;
        uint8_t data[256];
        std::memset(data, 0x77, sizeof data); // whatever the last exchange left
        writeReportRequest(data, r);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(data), 10), head);
        for (int i = 10; i < 256; ++i)
            QVERIFY2(data[i] == 0, qPrintable(QString("byte %1").arg(i)));
    }

    // Page numbers are binary with the low byte first, unlike the digit pairs above: 258 is 0x0102
    // and goes out as 02 01.
    void pageRequest_data()
    {
        QTest::addColumn<quint32>("page");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("1") << 1u << bytes({0x01, 0x00});
        QTest::newRow("258") << 258u << bytes({0x02, 0x01});
        QTest::newRow("65535") << 65535u << bytes({0xFF, 0xFF});
        QTest::newRow("65536 wraps to 0") << 65536u << bytes({0x00, 0x00});
        // 65541 is 65536 + 5, so just the 5 is left in 16 bits.
        QTest::newRow("65541 low 16 bits") << 65541u << bytes({0x05, 0x00});
        QTest::newRow("131071") << 131071u << bytes({0xFF, 0xFF});
    }
    void pageRequest()
    {
        QFETCH(quint32, page);
        QFETCH(QByteArray, head);
        uint8_t data[256];
        std::memset(data, 0xA5, sizeof data);
        writePageRequest(data, page);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(data), 2), head);
        for (int i = 2; i < 256; ++i)
            QVERIFY(data[i] == 0);
    }

    void pageLines_data()
    {
        QTest::addColumn<QByteArray>("raw"); // 24 bytes
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("24 bytes whole")
            << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWX") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWX");
        // The explicit 24 is needed: without a length QByteArray would stop at the inner zero.
        QTest::newRow("cut at inner 0")
            << QByteArray("ABC\0DEFGHIJKLMNOPQRSTUVW", 24) << QByteArray("ABC");
        QTest::newRow("first byte 0 skipped")
            << QByteArray("\0BCDEFGHIJKLMNOPQRSTUVWX", 24) << QByteArray();
        QTest::newRow("8-bit bytes as they are")
            << QByteArray("\xC1\xE8\xDE\xED\xE1 \xA5\xFF\x80", 9) + QByteArray(15, '\0')
            << QByteArray("\xC1\xE8\xDE\xED\xE1 \xA5\xFF\x80", 9);
    }
    void pageLines()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, line);
        QCOMPARE(raw.size(), 24);
        uint8_t data[256];
        std::memset(data, 'z', sizeof data); // the next line follows at once
        for (int k : {0, 4, 9}) {
            std::memcpy(data + 24 * k, raw.constData(), 24);
            QCOMPARE(pageLine(data, k), line);
        }
        QCOMPARE(pageLine(data, 1), QByteArray(24, 'z'));
    }

    // Both bytes must be 0xA5; one alone is not enough.
    void lastPageMark_data()
    {
        QTest::addColumn<int>("b254");
        QTest::addColumn<int>("b255");
        QTest::addColumn<bool>("last");
        QTest::newRow("A5 A5") << 0xA5 << 0xA5 << true;
        QTest::newRow("A5 00") << 0xA5 << 0x00 << false;
        QTest::newRow("00 A5") << 0x00 << 0xA5 << false;
        QTest::newRow("5A 5A") << 0x5A << 0x5A << false;
    }
    void lastPageMark()
    {
        QFETCH(int, b254);
        QFETCH(int, b255);
        QFETCH(bool, last);
        uint8_t data[256] = {};
        data[254] = uint8_t(b254);
        data[255] = uint8_t(b255);
        QCOMPARE(isLastPage(data), last);
    }

    // Row 0 stays empty, the last two lines follow, then the rest in their order: with six lines,
    // T and R move ahead of 1 to 4. A single line still lands in row 2, with row 1 left empty,
    // while no lines at all give one empty row.
    void detailArrangement_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::newRow("none") << QList<QByteArray>{} << QList<QByteArray>{""};
        QTest::newRow("one") << QList<QByteArray>{"a"} << QList<QByteArray>{"", "", "a"};
        QTest::newRow("two") << QList<QByteArray>{"a", "b"} << QList<QByteArray>{"", "a", "b"};
        QTest::newRow("three") << QList<QByteArray>{"a", "b", "c"}
                               << QList<QByteArray>{"", "b", "c", "a"};
        QTest::newRow("six") << QList<QByteArray>{"1", "2", "3", "4", "T", "R"}
                             << QList<QByteArray>{"", "T", "R", "1", "2", "3", "4"};
    }
    void detailArrangement()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QList<QByteArray>, rows);
        QCOMPARE(detailRows(lines), rows);
    }

    // Each new line goes in above the last three blank rows: with 5 rows "a" lands in row 2 and
    // the model grows to 6. The current row follows to the last one, 5 and later 7.
    void summaryArrangement()
    {
        ReportLines model;
        model.setRowCount(5);
        QCOMPARE(rowsOf(model), (QList<QByteArray>{"", "", "", "", ""}));
        appendSummaryLine(model, "a");
        QCOMPARE(rowsOf(model), (QList<QByteArray>{"", "", "a", "", "", ""}));
        QCOMPARE(model.currentRow(), 5);
        appendSummaryLine(model, "b");
        appendSummaryLine(model, "c");
        QCOMPARE(rowsOf(model), (QList<QByteArray>{"", "", "a", "b", "c", "", "", ""}));
        QCOMPARE(model.currentRow(), 7);
        // The last page's lines 2 and 3 go on top.
        model.setLine(0, "T");
        model.setLine(1, "R");
        // Still 8 rows: setLine replaces the two blank rows on top and inserts nothing.
        QCOMPARE(rowsOf(model), (QList<QByteArray>{"T", "R", "a", "b", "c", "", "", ""}));
    }

    void retrySettings()
    {
        QCOMPARE(uploadRetryInterval(UploadKind::Detail), 2500);
        QCOMPARE(uploadRetryInterval(UploadKind::Summary), 50000);
        // The cast gives both sides the same type, which QCOMPARE needs.
        QCOMPARE(int(uploadRetryCount(UploadKind::Detail)), 20);
        QCOMPARE(int(uploadRetryCount(UploadKind::Summary)), 20);
        QCOMPARE(uploadKindName(UploadKind::Detail), QString("Detail"));
        QCOMPARE(uploadKindName(UploadKind::Summary), QString("Summary"));
    }
};

QTEST_GUILESS_MAIN(TestUploadBlocks)
#include "tst_uploadblocks.moc"
