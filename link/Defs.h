#pragma once

#include <cstdint>

namespace fm {

// The one register the program talks to, by its number in the handshake and
// the disconnect block.
constexpr int32_t kRegisterNumber = 1234;

// Request block commands (byte 0) and their parameters (bytes 1-2).
constexpr uint8_t kStatusCommand = 0; // the register status, parameter 0
constexpr uint16_t kStatusParameter = 0;
constexpr uint8_t kReadCommand = 14;    // the register info, a report request or a page
constexpr uint16_t kInfoParameter = 16; // with kReadCommand: the register info

// Disconnect codes: after a finished job, and to break one off.
constexpr uint8_t kDisconnectDone = 0;
constexpr uint8_t kDisconnectBreak = 1;

// Packed BCD of the lowest 2*ceil(digits/2) decimal digits of value, most
// significant pair first, into out[0 .. ceil(digits/2)-1]. digits 1..38; out
// holds at least 19 bytes. Values are non-negative in every use.
void Int64ToBcd(int digits, int64_t value, uint8_t out[19]);

// The four bytes of value in reverse order (big-endian block field to native).
uint32_t SwapBytes32(uint32_t value);

// Copies count bytes; nothing for a count of 0 or less.
void CopyBytes(void *dest, const void *src, int count);

} // namespace fm
