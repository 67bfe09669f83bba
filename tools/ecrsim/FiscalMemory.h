#pragma once

#include <QByteArray>
#include <QDate>

#include <cstdint>

namespace fm {

enum class ReportKind { Detail, Summary };

// The range of a report request as it travels: Z numbers, or dates as the six
// digits DDMMYY read as one number.
struct ReportRange
{
    int type = 0; // 0: Z numbers, 1: dates
    uint32_t from = 0;
    uint32_t to = 0;
    bool toEnd = false;
};

// What shapes a report besides its range (the simulator options of the same names).
struct MemoryShape
{
    int zCount = 400;
    int64_t lines = -1;
    int64_t pages = -1;
    bool blankSummaryHeader = false;
};

// A deterministic synthetic fiscal memory: daily closures 1..zCount, one a day
// from 2 January 2013, and the report pages a register would send for them.
//
// A page holds ten 24-byte lines. Lines follow a fixed pattern of slots, so
// that every report of more than a few lines shows what the PC has to cope
// with: every seventh slot (slot % 7 == 3) is a skipped line (first byte 0,
// other bytes not), some lines fill all 24 bytes, some are cut by an inner 0
// with bytes after it, and the texts carry Greek letters in windows-1253.
// Pages that are not the last end in pairs other than 0xA5 0xA5 (a lone 0xA5
// among them); bytes 240-253 carry filler.
//
// Detail: the lines of each closure, then the report title and the range as
// the last two lines (the PC shows those two on top). Summary: two lines per
// closure on the body pages, then one last page whose lines 2 and 3 hold the
// title and the range (the only lines of that page the PC shows) and whose
// other lines hold totals.
class FiscalMemory
{
public:
    explicit FiscalMemory(const MemoryShape &shape = MemoryShape());

    const MemoryShape &shape() const { return m_shape; }

    // Detail for ' ' and '1', Summary for '0' and '2'; false for anything else.
    static bool kindOfReadMode(uint16_t readMode, ReportKind *kind);

    // Reads the range of a report request's data area (256 bytes); false when
    // it is not well formed (range type, packed BCD digits, dates).
    static bool parseRequest(const uint8_t *data, ReportRange *range);
    // The data area of a report request (the inverse of parseRequest).
    static QByteArray requestData(const ReportRange &range);

    QDate dateOfZ(int z) const;
    // The closures the range selects; false when it selects none.
    bool resolve(const ReportRange &range, int *firstZ, int *lastZ) const;
    // Whether the register gives this report: a well-formed range that selects
    // a closure, or any well-formed range when lines or pages are set.
    bool accepts(const ReportRange &range) const;

    // Non-empty lines of the report (Detail: all of them; Summary: the body lines).
    int64_t lineCount(ReportKind kind, const ReportRange &range) const;
    uint32_t pageCount(ReportKind kind, const ReportRange &range) const;
    // Page pageNo (1-based) as the register sends it, 256 bytes; empty when
    // there is no such page.
    QByteArray page(ReportKind kind, const ReportRange &range, uint32_t pageNo) const;
    // Line k (0..9) of a page: the 24 bytes as sent.
    static QByteArray pageLine(const QByteArray &page, int k) { return page.mid(24 * k, 24); }
    static bool isLastPage(const QByteArray &page);

    // The data area of the status reply (256 bytes); byte 15 is the closed flag.
    QByteArray statusData(bool memoryClosed) const;
    // The data area of the register information reply (256 bytes): the value
    // at bytes 12-13 (little-endian), the model name from byte 17, zero-ended.
    static QByteArray infoData(const QByteArray &modelName, uint16_t value);

    // Text in windows-1253 bytes (ASCII and Greek; anything else becomes '?').
    static QByteArray greek(const QString &text);

private:
    struct Layout
    {
        ReportKind kind = ReportKind::Detail;
        int firstZ = 1;
        int closures = 0;
        int64_t lines = 0;      // non-empty lines (Summary: body lines)
        uint32_t bodyPages = 0; // pages that carry the lines
        uint32_t pages = 0;
    };
    Layout layout(ReportKind kind, const ReportRange &range) const;
    QByteArray lineText(const Layout &l, const ReportRange &range, int64_t j) const;
    QByteArray rangeText(const ReportRange &range) const;
    QByteArray summaryLastLine(const Layout &l, const ReportRange &range, int k) const;

    MemoryShape m_shape;
};

} // namespace fm
