#pragma once

#include "jobs/UploadRange.h"

#include <QByteArray>
#include <cstdint>

namespace fm {

// The data areas of the report exchanges (command 14) and the parts of a page
// reply the flows read.
constexpr int kPageLines = 10;
constexpr int kLineBytes = 24;

// Clears the 256 bytes and writes the report request: byte 2 the range type,
// then the first and last value in packed BCD (Z: 4 digits each at 3 and 5;
// date: 6 digits each at 3 and 6); an "End" range gives 0xFF bytes instead
// of the last value.
void writeReportRequest(uint8_t data[256], const UploadRange &range);

// Clears the 256 bytes and writes the page number's low 16 bits, low byte first.
void writePageRequest(uint8_t data[256], uint32_t page);

// Line k (0..9) of a page: its 24 bytes up to the first 0 byte; empty when
// the first byte is 0. The bytes are taken as they are.
QByteArray pageLine(const uint8_t data[256], int k);

// 0xA5 0xA5 in bytes 254 and 255 mark the last page.
bool isLastPage(const uint8_t data[256]);

} // namespace fm
