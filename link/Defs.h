#pragma once

#include <cstdint>

namespace fm {

// The one register the program talks to, by its number in the handshake and
// the disconnect block.
constexpr int32_t kRegisterNumber = 1234;

// Request block commands (byte 0) and their parameters (bytes 1-2).
constexpr uint8_t kStatusCommand = 0; // the register status, parameter 0
constexpr uint16_t kStatusParameter = 0;
// Everything else goes by command 14, the parameter telling which: the
// handshake, the register info, the disconnect, and the report request and
// its pages (those two with the read mode of base/ReadMode.h).
constexpr uint8_t kRegisterCommand = 14;
constexpr uint16_t kHandshakeParameter = 1;
constexpr uint16_t kDisconnectParameter = 2;
constexpr uint16_t kInfoParameter = 16; // repeated in data byte 2 of the request

// The handshake's mode byte (data byte 11): one register, or a broadcast of
// either scale type.
constexpr uint8_t kHandshakeSingle = 1;
constexpr uint8_t kHandshakeBroadcast1024 = 0x5A;
constexpr uint8_t kHandshakeBroadcast5120 = 0xA5;

// Range kind of a report request (data byte 2).
constexpr uint8_t kRangeByZ = 0;
constexpr uint8_t kRangeByDate = 1;

// Byte 0 of the reply to a report request when the register takes it.
constexpr uint8_t kReportAccepted = 0;

// Bytes 254 and 255 of a page both hold this on the last page.
constexpr uint8_t kLastPageMark = 0xA5;

// Disconnect codes: after a finished job, and to break one off.
constexpr uint8_t kDisconnectDone = 0;
constexpr uint8_t kDisconnectBreak = 1;

// Copies count bytes; nothing for a count of 0 or less.
void copyBytes(void *dest, const void *src, int count);

} // namespace fm
