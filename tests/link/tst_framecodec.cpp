// Frame codec and number helpers against the protocol's worked examples.
#include "link/Defs.h"
#include "link/FrameCodec.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>

using namespace fm;

namespace {
using Block = std::array<uint8_t, kBlockSize>;
using Frame = std::array<uint8_t, kFrameSize>;

// Turns bytes into the notation of the tables, upper case and space-separated such as "8E A0 80",
// so one QCOMPARE checks a whole group and a failure prints readable bytes.
QByteArray hex(const uint8_t *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex(' ').toUpper();
}

Frame encode(const Block &block)
{
    Frame frame{};
    encodeFrame(block.data(), frame.data());
    return frame;
}
} // namespace

// Qt Test runs each private slot as a test. The slot with the _data suffix only fills the table,
// and workedExamples() then runs once per row.
class TestFrameCodec : public QObject
{
    Q_OBJECT
private slots:
    void zeroBlock();
    void workedExamples_data();
    void workedExamples();
    void checksumWraps();
    void decodeIgnoresFramingBits();
    void roundTripDetectsEveryBitFlip();
    void checksumErrorIsNeverCleared();
    void bcd();
    void registerNumber();
    void copy();
};

void TestFrameCodec::zeroBlock()
{
    // setBlockChecksum() is not needed here: 259 zero bytes add up to 0, which the two checksum
    // bytes already hold. Each body byte is therefore just the framing bit 0x80.
    const Block block{};
    const Frame frame = encode(block);
    QCOMPARE(frame[0], uint8_t(0x03));
    QCOMPARE(frame[300], uint8_t(0x04));
    for (int i = 1; i < 300; ++i)
        QCOMPARE(frame[i], uint8_t(0x80));
}

void TestFrameCodec::workedExamples_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QList<int>>("dataBytes"); // pairs: offset, value
    QTest::addColumn<int>("checksum");
    QTest::addColumn<QByteArray>("group0");    // frame offsets 1..8
    QTest::addColumn<QByteArray>("lastGroup"); // frame offsets 289..296
    QTest::addColumn<QByteArray>("tail");      // frame offsets 297..300

    // The sum is 0x0E + 0x20 + 0x01 + 0xA5 + 0xA5 = 0x0179. The two A5 bytes are the sixth and
    // seventh of the last group, so their top bits become bits 5 and 6 of its eighth byte: 0x80 |
    // 0x60 = E0.
    QTest::newRow("report page request")
        << 0x0E << 0x0020 << QList<int>{0, 0x01, 254, 0xA5, 255, 0xA5} << 0x0179
        << QByteArray("8E A0 80 81 80 80 80 80") << QByteArray("80 80 80 80 80 A5 A5 E0")
        << QByteArray("F9 81 80 04");
    // 8E and FF lose bit 7 to bits 0 and 1 of the eighth byte, giving 83. The checksum's low byte
    // 8E likewise moves its top bit to bit 0 of offset 299, giving 81.
    QTest::newRow("high bits in first group and checksum")
        << 0x8E << 0x01FF << QList<int>{} << 0x018E << QByteArray("8E FF 81 80 80 80 80 83")
        << QByteArray("80 80 80 80 80 80 80 80") << QByteArray("8E 81 81 04");
}

void TestFrameCodec::workedExamples()
{
    QFETCH(int, command);
    QFETCH(int, parameter);
    QFETCH(QList<int>, dataBytes);
    QFETCH(int, checksum);
    QFETCH(QByteArray, group0);
    QFETCH(QByteArray, lastGroup);
    QFETCH(QByteArray, tail);

    Block block{};
    block[0] = uint8_t(command);
    block[1] = uint8_t(parameter & 0xFF);
    block[2] = uint8_t(parameter >> 8);
    // Data offsets count from block byte 3, behind the command and the two parameter bytes. An
    // empty list leaves the data area zero.
    for (int i = 0; i + 1 < dataBytes.size(); i += 2)
        block[3 + dataBytes[i]] = uint8_t(dataBytes[i + 1]);
    setBlockChecksum(block.data());
    QCOMPARE(int(blockChecksum(block.data())), checksum);
    // The stored checksum is low byte first: 0x0179 puts 0x79 in byte 259 and 0x01 in byte 260.
    QCOMPARE(int(block[259] | block[260] << 8), checksum);

    const Frame frame = encode(block);
    QCOMPARE(frame[0], uint8_t(0x03));
    QCOMPARE(hex(frame.data() + 1, 8), group0);
    // Offsets 9 to 288 are the 35 groups between the first and the last. A new row must keep its
    // data out of block bytes 7 to 251, or this loop fails.
    for (int i = 9; i <= 288; ++i)
        QCOMPARE(frame[i], uint8_t(0x80));
    QCOMPARE(hex(frame.data() + 289, 8), lastGroup);
    QCOMPARE(hex(frame.data() + 297, 4), tail);

    Block back{};
    bool error = false;
    decodeFrame(frame.data(), back.data(), error);
    QVERIFY(!error);
    QCOMPARE(back, block);
}

void TestFrameCodec::checksumWraps()
{
    // The sum is 259 * 255 = 66045, which leaves 66045 - 65536 = 509 = 0x01FD in 16 bits. The
    // checksum bytes are also prefilled with 0xFF, so counting them in would show.
    Block block;
    block.fill(0xFF);
    setBlockChecksum(block.data());
    QCOMPARE(block[259], uint8_t(0xFD));
    QCOMPARE(block[260], uint8_t(0x01));
}

// Bit 7 of the body, of each group's eighth byte and bits 2..7 of offset 299
// carry nothing; the decoder must not read them.
void TestFrameCodec::decodeIgnoresFramingBits()
{
    Block block{};
    for (int i = 0; i < kBlockContent; ++i)
        block[i] = uint8_t(i * 37 + 11);
    setBlockChecksum(block.data());
    Frame frame = encode(block);
    for (int i = 1; i < 299; ++i)
        frame[i] &= 0x7F;
    for (int g = 0; g < 37; ++g)
        frame[8 * g + 8] |= 0x80;
    frame[299] = uint8_t((frame[299] & 0x03) | 0x7C);
    // The start and end bytes are spoilt too: decodeFrame() does not check them, so finding the
    // frame's limits is left to its caller.
    frame[0] = 0x55;
    frame[300] = 0x99;
    Block back{};
    bool error = false;
    decodeFrame(frame.data(), back.data(), error);
    QVERIFY(!error);
    QCOMPARE(back, block);
}

void TestFrameCodec::roundTripDetectsEveryBitFlip()
{
    // The fixed seed gives the same blocks on each run, so a reported round, bit and offset can be
    // reproduced.
    QRandomGenerator rng(20130123);
    for (int round = 0; round < 20; ++round) {
        Block block{};
        for (int i = 0; i < kBlockContent; ++i)
            block[i] = uint8_t(rng.bounded(256));
        if (round == 0)
            block.fill(0xFF);
        setBlockChecksum(block.data());
        const Frame frame = encode(block);
        // Bit 7 set throughout the body keeps 0x03, 0x04 and 0x05 out of it, so a receiver can
        // tell those control bytes from data.
        for (int i = 1; i < 300; ++i)
            QVERIFY2(frame[i] & 0x80, qPrintable(QString::number(i)));

        Block back{};
        bool error = false;
        decodeFrame(frame.data(), back.data(), error);
        QVERIFY(!error);
        QCOMPARE(back, block);

        // Every data bit: bits 0..6 of offsets 1..298, bits 0 and 1 of 299.
        for (int offset = 1; offset <= 299; ++offset) {
            // 298 offsets with 7 bits and one with 2 make 2088 bits, exactly the 261 * 8 bits of a
            // block. One flip changes either the content sum or the stored checksum, never both,
            // so they must disagree.
            const int bits = offset == 299 ? 2 : 7;
            for (int bit = 0; bit < bits; ++bit) {
                Frame bad = frame;
                bad[offset] ^= uint8_t(1u << bit);
                bool flagged = false;
                decodeFrame(bad.data(), back.data(), flagged);
                if (!flagged)
                    QFAIL(qPrintable(
                        QStringLiteral("round %1: flip of bit %2 at offset %3 not detected")
                            .arg(round)
                            .arg(bit)
                            .arg(offset)));
            }
        }
    }
}

void TestFrameCodec::checksumErrorIsNeverCleared()
{
    Block block{};
    setBlockChecksum(block.data());
    const Frame frame = encode(block);
    // The flag is only ever raised by decodeFrame(), so a caller has to set it to false before
    // decoding, as the other tests do.
    bool error = true;
    Block back{};
    decodeFrame(frame.data(), back.data(), error);
    QVERIFY(error);
}

void TestFrameCodec::bcd()
{
    uint8_t out[19] = {};
    // The second argument counts digits, two to a byte, padded with zeros on the left: 8 digits
    // fill 4 bytes.
    toBcd(705, 8, out);
    QCOMPARE(hex(out, 4), QByteArray("00 00 07 05"));
    std::memset(out, 0xEE, sizeof out);
    // The 0xEE filling shows how far the call writes: 2 digits fill one byte with the lowest
    // digits, 05, and the next byte stays as it was.
    toBcd(705, 2, out);
    QCOMPARE(hex(out, 2), QByteArray("05 EE"));
    std::memset(out, 0xEE, sizeof out);
    toBcd(12345, 3, out); // odd n gives n + 1 digits, higher digits dropped
    QCOMPARE(hex(out, 3), QByteArray("23 45 EE"));

    std::memset(out, 0, sizeof out);
    toBcd(120, 4, out);
    QCOMPARE(hex(out, 2), QByteArray("01 20"));
    // 38 digits fill all 19 bytes. The value has 19 digits, so 19 zeros come first and its leading
    // 1 lands in the low half of the tenth byte.
    toBcd(1234567890123456789LL, 38, out);
    QCOMPARE(hex(out, 19), QByteArray("00 00 00 00 00 00 00 00 00 01 23 45 67 89 01 23 45 67 89"));

    // One byte, as the handshake's date and time fields.
    std::memset(out, 0xEE, sizeof out);
    toBcd(9, 2, out);
    QCOMPARE(hex(out, 2), QByteArray("09 EE"));
    toBcd(2013, 2, out);
    QCOMPARE(hex(out, 1), QByteArray("13"));
    toBcd(59, 2, out);
    QCOMPARE(hex(out, 1), QByteArray("59"));
}

void TestFrameCodec::registerNumber()
{
    uint8_t field[4] = {};
    // The byte order is the reverse of toBcd(): the lowest two digits come first, so 705 gives 05
    // 07 and not 07 05.
    putRegisterNumber(field, 705);
    QCOMPARE(hex(field, 4), QByteArray("05 07 00 00"));
    putRegisterNumber(field, 1234);
    QCOMPARE(hex(field, 4), QByteArray("34 12 00 00"));
    putRegisterNumber(field, 12345678);
    QCOMPARE(hex(field, 4), QByteArray("78 56 34 12"));
}

void TestFrameCodec::copy()
{
    const uint8_t in[4] = {0x12, 0x34, 0x56, 0x78};
    uint8_t dst[4] = {1, 2, 3, 4};
    copyBytes(dst, in, 0);
    // A negative count has to copy nothing; converted to size_t for memcpy it would become a huge
    // length.
    copyBytes(dst, in, -5);
    QCOMPARE(hex(dst, 4), QByteArray("01 02 03 04"));
    copyBytes(dst, in, 2);
    QCOMPARE(hex(dst, 4), QByteArray("12 34 03 04"));
}

// A QCoreApplication is enough, as nothing here needs a window. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
