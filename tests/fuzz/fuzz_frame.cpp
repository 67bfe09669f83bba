// Frames come off the serial line: decoding any 301 bytes must stay in bounds,
// and re-encoding a decoded block must decode to the same block.
#include "link/FrameCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t frame[fm::kFrameSize] = {};
    std::memcpy(frame, data, size < sizeof frame ? size : sizeof frame);
    uint8_t block[fm::kBlockSize];
    bool bad = false;
    fm::decodeFrame(frame, block, bad);

    uint8_t again[fm::kFrameSize];
    fm::encodeFrame(block, again);
    uint8_t back[fm::kBlockSize];
    bool badAgain = false;
    fm::decodeFrame(again, back, badAgain);
    if (std::memcmp(block, back, sizeof block) != 0 || bad != badAgain)
        std::abort();
    return 0;
}
