/*
 * Builds the 256-byte data areas that ask for a report and its pages, and picks the text lines and
 * the end mark out of a page reply. Both writers zero the whole area first, so bytes they do not
 * set stay 0.
 */
#include "jobs/UploadBlocks.h"

#include "link/Defs.h"
#include "link/FrameCodec.h"

#include <cstring>

namespace fm {

void writeReportRequest(uint8_t data[256], const UploadRange &range)
{
    std::memset(data, 0, 256);
    data[2] = uint8_t(range.rangeType & 0xFF);
    uint8_t bcd[19] = {};
    if (range.rangeType == kRangeByZ) {
        toBcd(range.zFrom, 4, bcd);
        copyBytes(data + 3, bcd, 2);
        if (range.zToEnd) {
            data[5] = data[6] = 0xFF;
        } else {
            // The buffer can be reused: the first value is already copied out.
            toBcd(range.zTo, 4, bcd);
            copyBytes(data + 5, bcd, 2);
        }
    } else {
        toBcd(range.dateFrom, 6, bcd);
        copyBytes(data + 3, bcd, 3);
        if (range.dateToEnd) {
            data[6] = data[7] = data[8] = 0xFF;
        } else {
            toBcd(range.dateTo, 6, bcd);
            copyBytes(data + 6, bcd, 3);
        }
    }
}

void writePageRequest(uint8_t data[256], uint32_t page)
{
    std::memset(data, 0, 256);
    // Page 300 (0x012C) gives 0x2C, then 0x01.
    data[0] = uint8_t(page & 0xFF);
    data[1] = uint8_t((page >> 8) & 0xFF);
}

QByteArray pageLine(const uint8_t data[256], int k)
{
    // The 25-byte line buffer: 24 bytes of the line and a 0 that always ends it.
    char line[kLineBytes + 1] = {};
    copyBytes(line, data + kLineBytes * k, kLineBytes);
    return QByteArray(line, int(std::strlen(line)));
}

bool isLastPage(const uint8_t data[256])
{
    return data[254] == kLastPageMark && data[255] == kLastPageMark;
}

} // namespace fm
