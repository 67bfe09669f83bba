#include "link/Defs.h"

#include <cstring>

namespace fm {

void int64ToBcd(int digits, int64_t value, uint8_t out[19])
{
    if (digits < 1)
        return;
    if (digits > 38)
        digits = 38;
    const int bytes = (digits + 1) / 2;
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = uint8_t(((value / 10) % 10) * 16 + (value % 10));
        value /= 100;
    }
}

uint32_t swapBytes32(uint32_t v)
{
    return (v & 0xFFu) << 24 | (v & 0xFF00u) << 8 | (v & 0xFF0000u) >> 8 | (v >> 24);
}

void copyBytes(void *dest, const void *src, int count)
{
    if (count > 0)
        std::memmove(dest, src, size_t(count));
}

} // namespace fm
