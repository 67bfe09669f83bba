#pragma once

// Frames and a scripted line for the link tests.
#include "base/Paths.h"
#include "link/FakeSerialPort.h"
#include "link/FrameCodec.h"
#include "link/RegisterLink.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <array>
#include <cstring>

namespace linktest {

using Block = std::array<uint8_t, fm::kBlockSize>;

inline QByteArray bytesOf(const uint8_t *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}

inline Block makeBlock(uint8_t command, uint16_t parameter, const QByteArray &data = QByteArray())
{
    Block b{};
    b[0] = command;
    b[1] = uint8_t(parameter & 0xFF);
    b[2] = uint8_t(parameter >> 8);
    std::memcpy(b.data() + 3, data.constData(),
                size_t(qMin<qsizetype>(data.size(), fm::kDataSize)));
    fm::setBlockChecksum(b.data());
    return b;
}

inline QByteArray frameOf(const Block &b)
{
    uint8_t f[fm::kFrameSize];
    fm::encodeFrame(b.data(), f);
    return bytesOf(f, fm::kFrameSize);
}

// A reply frame to (command, parameter) carrying data; badChecksum flips one checksum bit.
inline QByteArray replyFrame(uint8_t command, uint16_t parameter, const QByteArray &data,
                             bool badChecksum = false)
{
    Block b = makeBlock(command, parameter, data);
    if (badChecksum)
        b[259] ^= 0x01;
    return frameOf(b);
}

// The block a written frame carries (trailer or not).
inline Block blockOf(const QByteArray &frame, bool *checksumError = nullptr)
{
    Block b{};
    bool bad = false;
    if (frame.size() >= fm::kFrameSize)
        fm::decodeFrame(reinterpret_cast<const uint8_t *>(frame.constData()), b.data(), bad);
    if (checksumError)
        *checksumError = bad;
    return b;
}

// A reply frame that answers the written request, with data.
inline QByteArray answerTo(const QByteArray &request, const QByteArray &data,
                           bool badChecksum = false)
{
    const Block req = blockOf(request);
    return replyFrame(req[0], uint16_t(req[1] | req[2] << 8), data, badChecksum);
}

inline QByteArray pattern(int n, int seed = 1)
{
    QByteArray d(n, 0);
    for (int i = 0; i < n; ++i)
        d[i] = char((i * 7 + seed * 13) & 0xFF);
    return d;
}

// A link on a scripted line, open, tracing on, with short waits.
struct Rig
{
    fm::FakeSerialPort *port = new fm::FakeSerialPort;
    fm::RegisterLink bus{port};

    explicit Rig(bool open = true)
    {
        bus.commName = QStringLiteral("COM1");
        bus.traceEnabled = true;
        bus.retryInterval = 60;
        bus.retryCount = 2;
        bus.handshakeWait = 40;
        if (open)
            bus.setActive(true);
    }
    // The data area of the requests transact() sends (zeros unless set).
    fm::RegisterLink::DataArea request{};
    bool transact(uint8_t command, uint16_t parameter)
    {
        return bus.transact(command, parameter, request);
    }
    QByteArray reply() const { return bytesOf(bus.reply().data(), fm::kDataSize); }
    void setRequest(const QByteArray &d)
    {
        request.fill(0);
        std::memcpy(request.data(), d.constData(),
                    size_t(qMin<qsizetype>(d.size(), fm::kDataSize)));
    }
    int retryLines() const
    {
        int n = 0;
        for (const QString &l : bus.traceLines)
            n += l.startsWith(QLatin1String("Retry:")) ? 1 : 0;
        return n;
    }
};

} // namespace linktest
