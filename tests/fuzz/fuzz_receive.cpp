// The link's receive state machine fed any byte stream in any chunking, through
// transact() on a scripted line. What the link accepted is compared with a plain
// reference scan of the same stream:
//   - the first 0x05 ends the wait, unless a whole frame completed before it;
//   - a frame is 0x03, the request's three header bytes, 296 bytes >= 0x80, 0x04;
//   - a frame is accepted only with a good checksum, and then the reply is its data.
// Input: command, parameter (2 bytes), a chunking seed, then pieces:
//   0xFE n data...  a good answer frame carrying n data bytes (zero-padded)
//   0xFD n data...  the same with its checksum off by one
//   L bytes...      L raw bytes (L < 0xFD)
#include "base/Paths.h"
#include "link/FakeSerialPort.h"
#include "link/FrameCodec.h"
#include "link/RegisterLink.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray frameFor(uint8_t command, uint16_t parameter, const QByteArray &data, bool badChecksum)
{
    uint8_t block[fm::kBlockSize] = {};
    block[0] = command;
    block[1] = uint8_t(parameter & 0xFF);
    block[2] = uint8_t(parameter >> 8);
    std::memcpy(block + 3, data.constData(), size_t(qMin<qsizetype>(data.size(), fm::kDataSize)));
    fm::setBlockChecksum(block);
    if (badChecksum)
        block[259] ^= 0x01;
    uint8_t frame[fm::kFrameSize];
    fm::encodeFrame(block, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), fm::kFrameSize);
}

struct Expected
{
    enum Kind { Nothing, Nak, Frame } kind = Nothing;
    QByteArray frame;
};

// Ends are judged chunk by chunk as the link does: once a reply is complete
// the rest of its chunk is dropped, so only the position matters here.
Expected scan(const QByteArray &stream, const uint8_t header[3])
{
    Expected e;
    const auto *s = reinterpret_cast<const uint8_t *>(stream.constData());
    const qsizetype n = stream.size();
    for (qsizetype end = 0; end < n; ++end) {
        if (s[end] == fm::kNak) {
            e.kind = Expected::Nak;
            return e;
        }
        if (s[end] != fm::kFrameEnd || end < fm::kFrameSize - 1)
            continue;
        const qsizetype start = end - (fm::kFrameSize - 1);
        bool ok = s[start] == fm::kFrameStart && s[start + 1] == header[0] &&
                  s[start + 2] == header[1] && s[start + 3] == header[2];
        for (qsizetype i = start + 4; ok && i < end; ++i)
            ok = s[i] >= 0x80;
        if (ok) {
            e.kind = Expected::Frame;
            e.frame = stream.mid(start, fm::kFrameSize);
            return e;
        }
    }
    return e;
}

// The bytes of the last receive block in the trace.
QByteArray tracedReply(const QStringList &trace)
{
    const qsizetype at = trace.lastIndexOf(QStringLiteral(">>>>>>Receive data<<<<<<<<"));
    if (at < 0)
        return {};
    QByteArray bytes;
    for (qsizetype i = at + 1; i < trace.size() && !trace.at(i).isEmpty(); ++i)
        bytes += QByteArray::fromHex(trace.at(i).toLatin1());
    return bytes;
}

struct Rig
{
    QTemporaryDir dir;
    fm::FakeSerialPort *port = new fm::FakeSerialPort;
    fm::RegisterLink bus{port};
    QList<QByteArray> chunks;

    Rig()
    {
        fm::setAppDir(dir.path());
        bus.commName = QStringLiteral("COM1");
        bus.traceEnabled = true;
        bus.retryCount = 0;
        bus.retryInterval = 60000; // never reached: the line ends every wait itself
        bus.setActive(true);
        port->onWrite = [this](fm::FakeSerialPort &, const QByteArray &) {
            // All chunks on one later turn of the event loop, inside the wait;
            // a wait that has not ended by then is aborted, as Cancel would.
            QTimer::singleShot(0, port, [this] {
                for (const QByteArray &c : std::as_const(chunks)) {
                    port->deliverNow(c);
                    if (bus.traceLines.contains(QStringLiteral(">>>>>>Receive data<<<<<<<<")))
                        return; // the wait has its reply
                }
                bus.abort();
            });
        };
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Rig *rig = new Rig;
    if (size < 4)
        return 0;
    const uint8_t command = data[0];
    const uint16_t parameter = uint16_t(data[1] | data[2] << 8);
    uint32_t rng = data[3] * 2654435761u + 1;

    QByteArray stream;
    for (size_t i = 4; i < size;) {
        const uint8_t op = data[i++];
        if (op == 0xFE || op == 0xFD) {
            const size_t n = i < size ? data[i++] : 0;
            const size_t take = qMin(n, size - i);
            stream += frameFor(command, parameter,
                               QByteArray(reinterpret_cast<const char *>(data + i), int(take)),
                               op == 0xFD);
            i += take;
        } else {
            const size_t take = qMin<size_t>(op, size - i);
            stream += QByteArray(reinterpret_cast<const char *>(data + i), int(take));
            i += take;
        }
    }

    // Chunks of 1 to 64 bytes, and now and then the whole rest at once.
    rig->chunks.clear();
    for (qsizetype at = 0; at < stream.size();) {
        rng = rng * 1103515245u + 12345u;
        qsizetype len = (rng >> 16) % 64 + 1;
        if (((rng >> 8) & 0x1F) == 0)
            len = stream.size() - at;
        rig->chunks << stream.mid(at, len);
        at += len;
    }

    rig->bus.traceLines.clear();
    fm::RegisterLink::DataArea request;
    request.fill(0x5A);
    const bool ok = rig->bus.transact(command, parameter, request);

    uint8_t header[3];
    {
        const QByteArray request =
            frameFor(command, parameter, QByteArray(fm::kDataSize, 0x5A), false);
        std::memcpy(header, request.constData() + 1, 3);
    }
    const Expected e = scan(stream, header);
    const QByteArray traced = tracedReply(rig->bus.traceLines);
    switch (e.kind) {
    case Expected::Nothing:
        if (ok || !traced.isEmpty())
            fuzz::fail("a reply was taken from a stream that holds none");
        break;
    case Expected::Nak:
        if (ok || traced != QByteArray(1, char(fm::kNak)))
            fuzz::fail("0x05 did not end the wait");
        break;
    case Expected::Frame: {
        if (traced != e.frame)
            fuzz::fail("the frame taken is not the first whole frame of the stream");
        if (uint8_t(traced.front()) != fm::kFrameStart || uint8_t(traced.back()) != fm::kFrameEnd)
            fuzz::fail("a frame taken without its start or end byte");
        uint8_t block[fm::kBlockSize];
        bool bad = false;
        fm::decodeFrame(reinterpret_cast<const uint8_t *>(traced.constData()), block, bad);
        if (ok == bad)
            fuzz::fail("the checksum verdict and the result disagree");
        if (ok && std::memcmp(rig->bus.reply().data(), block + 3, fm::kDataSize) != 0)
            fuzz::fail("the reply is not the data of the frame taken");
        break;
    }
    }
    if (rig->bus.isAborted() == ok)
        fuzz::fail("Aborted does not follow the result");
    return 0;
}
