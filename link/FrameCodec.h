#pragma once

#include <cstdint>

namespace fm {

// A block: command, 16-bit little-endian parameter, 256 data bytes, then the
// 16-bit additive checksum of those 259 bytes (low byte first).
constexpr int kBlockContent = 259;
constexpr int kBlockSize = 261;
constexpr int kDataSize = 256;
// A frame carries a block as 7-bit groups between 0x03 and 0x04; requests
// from the PC may add a trailing 0xFF.
constexpr int kFrameSize = 301;
constexpr int kFrameWithTrailer = 302;

constexpr uint8_t kFrameStart = 0x03;
constexpr uint8_t kFrameEnd = 0x04;
constexpr uint8_t kAck = 0x02;
constexpr uint8_t kNak = 0x05;
constexpr uint8_t kBusy = 0x55;

uint16_t blockChecksum(const uint8_t block[kBlockSize]);

// Fills bytes 259 and 260 of the block with the checksum of bytes 0..258.
void setBlockChecksum(uint8_t block[kBlockSize]);

// Never fails; the checksum bytes are copied as they stand.
void encodeFrame(const uint8_t block[kBlockSize], uint8_t frame[kFrameSize]);

// Decodes the frame into the block. On a checksum mismatch it sets
// checksumError; it never clears it. Start, end and bit 7 are not checked.
void decodeFrame(const uint8_t frame[kFrameSize], uint8_t block[kBlockSize], bool &checksumError);

// Packed BCD of the lowest 2*ceil(digits/2) decimal digits of value, most
// significant pair first, into out[0 .. ceil(digits/2)-1]. digits 1..38 (out
// then holds up to 19 bytes); nothing for fewer. Values are non-negative in
// every use.
void toBcd(int64_t value, int digits, uint8_t *out);

// A register number as it travels: 8 BCD digits, lowest pair first.
void putRegisterNumber(uint8_t *dest4, int32_t number);

} // namespace fm
