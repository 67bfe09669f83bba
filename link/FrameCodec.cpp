/*
 * Converts between blocks and frames and packs numbers as BCD. Each run of 7 block bytes becomes 8
 * frame bytes: the low 7 bits of each, then one byte collecting their top bits. encodeFrame() does
 * not compute the checksum, so setBlockChecksum() has to run on the finished block first.
 */
#include "link/FrameCodec.h"

#include <cstring>

namespace fm {

uint16_t blockChecksum(const uint8_t block[kBlockSize])
{
    uint32_t sum = 0;
    // The total can pass 16 bits: 259 bytes of 0xFF make 66045, which is kept as 509.
    for (int i = 0; i < kBlockContent; ++i)
        sum += block[i];
    return uint16_t(sum & 0xFFFF);
}

void setBlockChecksum(uint8_t block[kBlockSize])
{
    const uint16_t sum = blockChecksum(block);
    block[259] = uint8_t(sum & 0xFF);
    block[260] = uint8_t(sum >> 8);
}

void encodeFrame(const uint8_t block[kBlockSize], uint8_t frame[kFrameSize])
{
    std::memset(frame, 0, kFrameSize);
    frame[0] = kFrameStart;
    frame[300] = kFrameEnd;
    for (int i = 0; i < kBlockContent; ++i) {
        // Block byte 9 has q 1 and r 2: its low bits go to frame[11], its top bit to bit 2 of
        // frame[16].
        const int q = i / 7, r = i % 7;
        frame[8 * q + r + 1] = block[i] & 0x7F;
        if (block[i] & 0x80)
            frame[8 * q + 8] |= uint8_t(1u << r);
    }
    frame[297] = block[259];
    frame[298] = block[260];
    if (block[259] & 0x80)
        frame[299] |= 0x01;
    if (block[260] & 0x80)
        frame[299] |= 0x02;
    // With bit 7 set, no byte in between can equal the start or end mark.
    for (int i = 1; i <= 299; ++i)
        frame[i] |= 0x80;
}

void decodeFrame(const uint8_t frame[kFrameSize], uint8_t block[kBlockSize], bool &checksumError)
{
    std::memset(block, 0, kBlockSize);
    for (int i = 0; i < kBlockContent; ++i) {
        const int q = i / 7, r = i % 7;
        uint8_t b = frame[8 * q + r + 1] & 0x7F;
        if (frame[8 * q + 8] & (1u << r))
            b |= 0x80;
        block[i] = b;
    }
    block[259] = uint8_t((frame[297] & 0x7F) | ((frame[299] & 0x01) ? 0x80 : 0));
    block[260] = uint8_t((frame[298] & 0x7F) | ((frame[299] & 0x02) ? 0x80 : 0));
    const uint16_t sum = blockChecksum(block);
    if ((sum & 0xFF) != block[259] || (sum >> 8) != block[260])
        checksumError = true;
}

void toBcd(int64_t value, int digits, uint8_t *out)
{
    if (digits < 1)
        return;
    if (digits > 38)
        digits = 38;
    // Five digits need 3 bytes: 12345 becomes 0x01 0x23 0x45.
    const int bytes = (digits + 1) / 2;
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = uint8_t(((value / 10) % 10) * 16 + (value % 10));
        value /= 100;
    }
}

void putRegisterNumber(uint8_t *dest4, int32_t number)
{
    uint8_t bcd[5] = {};
    toBcd(number, 8, bcd);
    // 1234 is packed as 00 00 12 34 and leaves as 34 12 00 00.
    for (int i = 0; i < 4; ++i)
        dest4[i] = bcd[3 - i];
}

} // namespace fm
