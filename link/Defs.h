#pragma once

#include <cstdint>

namespace fm {

// Packed BCD of the lowest 2*ceil(digits/2) decimal digits of value, most
// significant pair first, into out[0 .. ceil(digits/2)-1]. digits 1..38; out
// holds at least 19 bytes. Values are non-negative in every use.
void Int64ToBcd(int digits, int64_t value, uint8_t out[19]);

// The four bytes of value in reverse order (big-endian block field to native).
uint32_t SwapBytes32(uint32_t value);

// Copies count bytes; nothing for a count of 0 or less.
void CopyBytes(void *dest, const void *src, int count);

} // namespace fm
