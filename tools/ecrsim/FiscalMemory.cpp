/*
 * Builds the data areas of a simulated register's replies purely from the memory's shape and the
 * request, with no stored report. A request is parsed into a range, resolve() turns the range into
 * closures, and layout() turns those, or a fixed size, into line and page counts. page() then maps
 * each of its ten slots to a line number and has the text made for it. Amounts come from a hash of
 * the closure number, so a page asked for twice, or out of order, has the same bytes. m_shape is
 * the only state and is not changed after construction.
 */
#include "tools/ecrsim/FiscalMemory.h"

#include "base/ReadMode.h"
#include "link/Defs.h"
#include "link/FrameCodec.h"

#include <QString>

#include <algorithm>

namespace fm {

namespace {

// Ten lines of 24 bytes fill bytes 0 to 239 of a page; page() puts filler and the end pair in the
// remaining 16.
constexpr int kLineBytes = 24;
constexpr int kLinesPerPage = 10;
// Must match the number of fields lineText() writes for a detail closure, since it splits a line
// number into closure and field with this value.
constexpr int kDetailLinesPerClosure = 6;
constexpr int kSummaryLinesPerClosure = 2;

const QDate kFirstClosure(2013, 1, 2);

// Slot g of a report holds line j, except every slot with g % 7 == 3, which is
// a skipped line: six lines in every seven slots.
int64_t slotOfLine(int64_t j)
{
    const int64_t r = j % 6;
    return 7 * (j / 6) + (r < 3 ? r : r + 1);
}

int64_t linesBeforeSlot(int64_t s)
{
    // Counts the lines in slots 0 to s - 1. The first ten slots hold 6 + 3 = 9 lines, as slot 3 is
    // skipped.
    const int64_t r = s % 7;
    return 6 * (s / 7) + (r <= 3 ? r : r - 1);
}

bool isSkippedSlot(int64_t g)
{
    return g % 7 == 3;
}

int64_t lineOfSlot(int64_t g)
{
    // The number of lines before a slot is also the index of the line in it, but only if the slot
    // is not a skipped one. Slot 11 gives 6 + 3 = 9, which undoes slotOfLine(9).
    return linesBeforeSlot(g);
}

uint32_t pagesForSlots(int64_t slotCount)
{
    // Rounds up, so 12 slots take two pages, and caps the result at what 32 bits hold.
    const int64_t pages = (slotCount + kLinesPerPage - 1) / kLinesPerPage;
    return uint32_t(std::min<int64_t>(pages, 0xFFFFFFFFLL));
}

uint64_t mix(uint64_t x)
{
    // The SplitMix64 step: neighbouring inputs give unrelated outputs, yet the same input gives
    // the same output on each run.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// An amount in cents written the Greek way: 12.345,67
QByteArray amount(uint64_t cents)
{
    const uint64_t units = cents / 100;
    QByteArray digits = QByteArray::number(qulonglong(units));
    QByteArray grouped;
    for (int i = 0; i < digits.size(); ++i) {
        // A dot goes in where the digits left are a multiple of three; i > 0 keeps 123 from
        // becoming .123.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += '.';
        grouped += digits[i];
    }
    return grouped + ',' + QByteArray::number(qulonglong(cents % 100)).rightJustified(2, '0');
}

uint64_t centsFor(int z, int field)
{
    // Field numbers stay below 16, so no two closures share a hash input. The result runs from 100
    // to 2500099 cents, at most 25.000,99.
    return 100 + mix(uint64_t(z) * 16 + uint64_t(field)) % 2500000;
}

// Left text and right text with blanks between them, exactly 24 bytes.
QByteArray spread(const QByteArray &left, const QByteArray &right)
{
    // Texts too long for the line still get one blank between them, and the right one loses its
    // end.
    const int gap = kLineBytes - int(left.size()) - int(right.size());
    return (left + QByteArray(std::max(gap, 1), ' ') + right).left(kLineBytes);
}

QByteArray twoDigits(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

QByteArray dateText(const QDate &d, bool longYear)
{
    return twoDigits(d.day()) + '/' + twoDigits(d.month()) + '/' +
           (longYear ? QByteArray::number(d.year()) : twoDigits(d.year() % 100));
}

// A skipped line: first byte 0, the rest not, so a reader must look at byte 0 only.
QByteArray skippedLine(int64_t g)
{
    QByteArray line(1, '\0');
    // The modulo keeps the number to three digits, so it is not cut off in a long report.
    line += FiscalMemory::greek(QStringLiteral("ΚΕΝΗ ΓΡΑΜΜΗ ")) +
            QByteArray::number(qlonglong(g % 1000));
    return line.left(kLineBytes);
}

// Two digits per byte, highest first: 0x01 0x23 gives 123. On a nibble above 9 it fails and leaves
// *value alone.
bool bcdDigits(const uint8_t *p, int bytes, uint32_t *value)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int hi = p[i] >> 4, lo = p[i] & 0x0F;
        if (hi > 9 || lo > 9)
            return false;
        v = v * 100 + uint32_t(hi * 10 + lo);
    }
    *value = v;
    return true;
}

// 0xFF is not valid BCD, so an open end cannot be mistaken for a number.
bool allFF(const uint8_t *p, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}

QDate dateOfDdmmyy(uint32_t v)
{
    // 20113 splits into day 2, month 1, year 13. Years 00 to 89 fall in the 2000s and 90 to 99 in
    // the 1900s; an impossible day or month gives an invalid QDate, which callers have to check.
    const int dd = int(v / 10000), mm = int(v / 100 % 100), yy = int(v % 100);
    return QDate(yy < 90 ? 2000 + yy : 1900 + yy, mm, dd);
}

} // namespace

FiscalMemory::FiscalMemory(const MemoryShape &shape) : m_shape(shape)
{
    m_shape.zCount = std::max(m_shape.zCount, 0);
}

bool FiscalMemory::kindOfReadMode(uint16_t readMode, ReportKind *kind)
{
    switch (readMode) {
    case kDetailReadMode:
    case kDetailReadOnlyMode:
        *kind = ReportKind::Detail;
        return true;
    case kSummaryReadMode:
    case kSummaryReadOnlyMode:
        *kind = ReportKind::Summary;
        return true;
    default:
        return false;
    }
}

bool FiscalMemory::parseRequest(const uint8_t *data, ReportRange *range)
{
    // Filled locally and copied out at the end, so a refused request leaves *range untouched.
    ReportRange r;
    if (data[0] != 0 || data[1] != 0)
        return false;
    r.type = data[2];
    if (r.type == kRangeByZ) {
        if (!bcdDigits(data + 3, 2, &r.from))
            return false;
        // The open end is tested first because bcdDigits() would refuse 0xFF. The order of the two
        // ends is not checked here; resolve() turns down a reversed range.
        r.toEnd = allFF(data + 5, 2);
        if (!r.toEnd && !bcdDigits(data + 5, 2, &r.to))
            return false;
    } else if (r.type == kRangeByDate) {
        if (!bcdDigits(data + 3, 3, &r.from) || !dateOfDdmmyy(r.from).isValid())
            return false;
        r.toEnd = allFF(data + 6, 3);
        if (!r.toEnd && (!bcdDigits(data + 6, 3, &r.to) || !dateOfDdmmyy(r.to).isValid()))
            return false;
    } else {
        return false;
    }
    *range = r;
    return true;
}

QByteArray FiscalMemory::requestData(const ReportRange &range)
{
    QByteArray data(kDataSize, '\0');
    auto *d = reinterpret_cast<uint8_t *>(data.data());
    uint8_t bcd[19];
    d[2] = uint8_t(range.type);
    // Z numbers take two bytes each, at 3 and 5; dates take three each, at 3 and 6.
    const int digits = range.type == kRangeByZ ? 4 : 6;
    const int bytes = digits / 2;
    toBcd(range.from, digits, bcd);
    std::copy(bcd, bcd + bytes, d + 3);
    if (range.toEnd) {
        std::fill(d + 3 + bytes, d + 3 + 2 * bytes, uint8_t(0xFF));
    } else {
        toBcd(range.to, digits, bcd);
        std::copy(bcd, bcd + bytes, d + 3 + bytes);
    }
    return data;
}

QDate FiscalMemory::dateOfZ(int z) const
{
    return kFirstClosure.addDays(z - 1);
}

bool FiscalMemory::resolve(const ReportRange &range, int *firstZ, int *lastZ) const
{
    int64_t first, last;
    if (range.type == kRangeByZ) {
        // Ends beyond the memory are pulled in rather than refused: with 400 closures, Z 0 to 9999
        // selects 1 to 400.
        first = std::max<int64_t>(range.from, 1);
        last = range.toEnd ? m_shape.zCount : std::min<int64_t>(range.to, m_shape.zCount);
    } else if (range.type == kRangeByDate) {
        const QDate from = dateOfDdmmyy(range.from);
        if (!from.isValid())
            return false;
        // The inverse of dateOfZ(): 2 January 2013 is 0 days on, so Z 1. An earlier start date is
        // raised to 1.
        first = std::max<int64_t>(kFirstClosure.daysTo(from) + 1, 1);
        if (range.toEnd) {
            last = m_shape.zCount;
        } else {
            const QDate to = dateOfDdmmyy(range.to);
            if (!to.isValid())
                return false;
            last = std::min<int64_t>(kFirstClosure.daysTo(to) + 1, m_shape.zCount);
        }
    } else {
        return false;
    }
    // Catches a reversed range, an empty memory and a range wholly outside it; the outputs are
    // then left as they were.
    if (first > last)
        return false;
    *firstZ = int(first);
    *lastZ = int(last);
    return true;
}

bool FiscalMemory::accepts(const ReportRange &range) const
{
    if (range.type != 0 && range.type != 1)
        return false;
    // A fixed size gives a report even when the range selects no closure, so resolve() is not
    // asked. Zero lines counts as set, zero pages does not.
    if (m_shape.lines >= 0 || m_shape.pages >= 1)
        return true;
    int a, b;
    return resolve(range, &a, &b);
}

FiscalMemory::Layout FiscalMemory::layout(ReportKind kind, const ReportRange &range) const
{
    Layout l;
    l.kind = kind;
    // If nothing resolves, firstZ stays 1 and closures 0, and lineText() relies on that pair. A
    // set line count goes before a set page count, and both go before the closures.
    int a = 1, b = 0;
    if (resolve(range, &a, &b)) {
        l.firstZ = a;
        l.closures = b - a + 1;
    }
    if (m_shape.lines >= 0) {
        l.lines = m_shape.lines;
    } else if (m_shape.pages >= 1) {
        // One summary page is the totals page and carries no body lines, so it is taken off.
        // Filling the rest takes 9 lines for one page and 17 for two.
        const int64_t bodyPages = kind == ReportKind::Detail ? m_shape.pages : m_shape.pages - 1;
        l.lines = linesBeforeSlot(bodyPages * kLinesPerPage);
    } else if (kind == ReportKind::Detail) {
        l.lines = l.closures > 0 ? int64_t(l.closures) * kDetailLinesPerClosure + 2 : 0;
    } else {
        l.lines = int64_t(l.closures) * kSummaryLinesPerClosure;
    }
    // For 400 closures, Detail has 2402 lines; the last is in slot 2801, so 2802 slots make 281
    // pages.
    const uint32_t linePages = l.lines > 0 ? pagesForSlots(slotOfLine(l.lines - 1) + 1) : 0;
    if (kind == ReportKind::Detail) {
        // An empty detail report still has one page, which can carry the last-page mark.
        l.bodyPages = std::max<uint32_t>(linePages, 1);
        l.pages = l.bodyPages;
    } else {
        l.bodyPages = linePages;
        l.pages = linePages + 1;
    }
    return l;
}

int64_t FiscalMemory::lineCount(ReportKind kind, const ReportRange &range) const
{
    return layout(kind, range).lines;
}

uint32_t FiscalMemory::pageCount(ReportKind kind, const ReportRange &range) const
{
    return layout(kind, range).pages;
}

QByteArray FiscalMemory::rangeText(const ReportRange &range) const
{
    if (range.type == kRangeByZ) {
        // Shows the range as requested, not as resolved; only an open end is replaced, by the last
        // closure.
        const uint32_t to = range.toEnd ? uint32_t(m_shape.zCount) : range.to;
        return "Z " + QByteArray::number(range.from).rightJustified(4, '0') + " - " +
               QByteArray::number(to).rightJustified(4, '0');
    }
    const QDate from = dateOfDdmmyy(range.from);
    const QDate to = range.toEnd ? dateOfZ(std::max(m_shape.zCount, 1)) : dateOfDdmmyy(range.to);
    return dateText(from, false) + " - " + dateText(to, false);
}

QByteArray FiscalMemory::lineText(const Layout &l, const ReportRange &range, int64_t j) const
{
    const int64_t n = l.lines;
    if (l.kind == ReportKind::Detail) {
        // The title and range are the last two lines, so their place depends on n; a report of one
        // line has only the title.
        if ((n >= 2 && j == n - 2) || (n == 1 && j == 0))
            return greek(QStringLiteral("ΑΝΑΛΥΤΙΚΗ ΑΝΑΦΟΡΑ Φ.Μ."));
        if (n >= 2 && j == n - 1)
            return rangeText(range);
    }
    const int perClosure =
        l.kind == ReportKind::Detail ? kDetailLinesPerClosure : kSummaryLinesPerClosure;
    const int64_t count = l.closures > 0 ? l.closures : std::max(m_shape.zCount, 1);
    const int z = int(l.firstZ + (j / perClosure) % count);
    const int field = int(j % perClosure);
    const QDate date = dateOfZ(z);
    const QByteArray zText = QByteArray::number(z).rightJustified(4, '0');

    if (l.kind == ReportKind::Summary) {
        if (field == 0)
            return spread(zText + ' ' + dateText(date, false), amount(centsFor(z, 0)));
        QByteArray line = greek(QStringLiteral("  ΦΠΑ ")) + amount(centsFor(z, 1));
        // Odd closures get a 0 inside the line with text behind it, which a reader must not show.
        if (z % 2)
            line += QByteArray(1, '\0') + greek(QStringLiteral("ΥΠΟΛΟΙΠΟ"));
        return line.left(kLineBytes);
    }

    switch (field) {
    case 0:
        return spread("Z:" + zText, dateText(date, true));
    case 1:
        return greek(QStringLiteral("ΑΠΟΔΕΙΞΕΙΣ ")) +
               QByteArray::number(1 + int(mix(uint64_t(z)) % 999));
    case 2:
        return (greek(QStringLiteral("ΜΙΚΤΑ ")) + amount(centsFor(z, 2)) + QByteArray(1, '\0') +
                greek(QStringLiteral("ΑΚΥΡΑ")))
            .left(kLineBytes);
    case 3:
        return greek(QStringLiteral("ΦΠΑ Α 13% ")) + amount(centsFor(z, 3) / 8);
    case 4:
        return greek(QStringLiteral("ΦΠΑ Β 23% ")) + amount(centsFor(z, 4) / 5);
    default:
        // Each amount is hashed on its own, so this total is not the sum of the lines above it.
        return spread(greek(QStringLiteral("ΣΥΝΟΛΟ")), amount(centsFor(z, 5)));
    }
}

QByteArray FiscalMemory::summaryLastLine(const Layout &l, const ReportRange &range, int k) const
{
    switch (k) {
    case 0:
        return QByteArray(kLineBytes, '-');
    case 1:
        return greek(QStringLiteral("ΣΥΝΟΛΑ ΠΕΡΙΟΔΟΥ"));
    case 2:
        return m_shape.blankSummaryHeader ? skippedLine(2)
                                          : greek(QStringLiteral("ΣΥΝΟΠΤΙΚΗ ΑΝΑΦΟΡΑ Φ.Μ."));
    case 3:
        return m_shape.blankSummaryHeader ? QByteArray() : rangeText(range);
    case 4:
        return greek(QStringLiteral("ΚΛΕΙΣΙΜΑΤΑ ")) + QByteArray::number(l.closures);
    case 5:
        // Fields 7 and 8 are not used by lineText(), so these figures differ from the closure's
        // own.
        return spread(greek(QStringLiteral("ΣΥΝΟΛΟ")), amount(centsFor(l.firstZ, 7) * 10));
    case 6:
        return spread(greek(QStringLiteral("ΦΠΑ")), amount(centsFor(l.firstZ, 8)));
    case 8:
        return skippedLine(8);
    case 9:
        return greek(QStringLiteral("ΤΕΛΟΣ ΑΝΑΦΟΡΑΣ"));
    default:
        return QByteArray();
    }
}

QByteArray FiscalMemory::page(ReportKind kind, const ReportRange &range, uint32_t pageNo) const
{
    const Layout l = layout(kind, range);
    if (pageNo < 1 || pageNo > l.pages)
        return QByteArray();
    // Starting from zeros ends each short line with a 0 and leaves an empty line with first byte
    // 0.
    QByteArray page(kDataSize, '\0');
    const bool last = pageNo == l.pages;
    const int64_t usedSlots = l.lines > 0 ? slotOfLine(l.lines - 1) + 1 : 0;
    for (int k = 0; k < kLinesPerPage; ++k) {
        QByteArray line;
        if (kind == ReportKind::Summary && last) {
            line = summaryLastLine(l, range, k);
        } else {
            const int64_t g = int64_t(pageNo - 1) * kLinesPerPage + k;
            if (g >= usedSlots)
                line = g % 2 ? QByteArray() : skippedLine(g); // after the report's end
            else if (isSkippedSlot(g))
                line = skippedLine(g);
            else
                line = lineText(l, range, lineOfSlot(g));
        }
        // Replaces as many bytes as it puts in, so the page keeps its length and the later lines
        // their places.
        page.replace(kLineBytes * k, std::min<int>(line.size(), kLineBytes), line.left(kLineBytes));
    }
    for (int i = 240; i < 254; ++i)
        page[i] = char('A' + (pageNo + uint32_t(i)) % 26);
    if (last) {
        page[254] = char(kLastPageMark);
        page[255] = char(kLastPageMark);
    } else {
        // Page 1 ends in 00 A5, page 2 in 5A 5A, page 3 in A5 00, then over again. A reader that
        // tests one byte alone would stop early.
        static const uint8_t pairs[3][2] = {{0xA5, 0x00}, {0x00, 0xA5}, {0x5A, 0x5A}};
        page[254] = char(pairs[pageNo % 3][0]);
        page[255] = char(pairs[pageNo % 3][1]);
    }
    return page;
}

bool FiscalMemory::isLastPage(const QByteArray &page)
{
    return page.size() >= kDataSize && uint8_t(page[254]) == kLastPageMark &&
           uint8_t(page[255]) == kLastPageMark;
}

QByteArray FiscalMemory::statusData(bool memoryClosed) const
{
    QByteArray data(kDataSize, '\0');
    data[0] = char(0x80);
    data[2] = 0x01;
    // The two counters have opposite byte orders: 400 closures give 90 01 00 00, and the 3600 free
    // records give 00 00 0E 10.
    const uint32_t closures = uint32_t(m_shape.zCount);
    for (int i = 0; i < 4; ++i)
        data[3 + i] = char((closures >> (8 * i)) & 0xFF); // least significant first
    const uint32_t freeRecords = uint32_t(std::max(4000 - m_shape.zCount, 0));
    for (int i = 0; i < 4; ++i)
        data[7 + i] = char((freeRecords >> (8 * (3 - i))) & 0xFF); // most significant first
    data[11] = 0x11;
    data[12] = 0x5A;
    data[13] = 0x13;
    data[14] = 0x14;
    data[15] = memoryClosed ? 0x01 : 0x00;
    return data;
}

QByteArray FiscalMemory::infoData(const QByteArray &modelName, uint16_t value)
{
    QByteArray data(kDataSize, '\0');
    putRegisterNumber(reinterpret_cast<uint8_t *>(data.data()), kRegisterNumber);
    data.replace(4, 8, "SIM00001");
    data[12] = char(value & 0xFF);
    data[13] = char(value >> 8);
    data[14] = 0x01;
    data[15] = 0x02;
    data[16] = 0x03;
    // Leaves room for the ending 0: the longest name, 238 bytes, fills 17 to 254 and the 0 goes in
    // 255.
    const QByteArray name = modelName.left(kDataSize - 18);
    data.replace(17, name.size(), name);
    data[17 + name.size()] = '\0';
    return data;
}

QByteArray FiscalMemory::greek(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Greek letters sit at a fixed distance from their windows-1253 codes: Α is 0x0391 -
        // 0x02D0 = 0xC1. Ά breaks the pattern and has its own case. Each UTF-16 unit gives one
        // byte, so line widths can be counted in characters.
        const ushort u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u == 0x0386)
            out += char(0xA2); // Ά
        else if (u >= 0x0388 && u <= 0x03CE && u != 0x03A2)
            out += char(u - 0x02D0);
        else
            out += '?';
    }
    return out;
}

} // namespace fm
