/*
 * Moves raw bytes with memmove, so source and destination may overlap.
 */
#include "link/Defs.h"

#include <cstring>

namespace fm {

void copyBytes(void *dest, const void *src, int count)
{
    if (count > 0)
        std::memmove(dest, src, size_t(count));
}

} // namespace fm
