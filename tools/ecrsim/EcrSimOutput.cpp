// Bytes out: replies with noise and line faults, paced at the line rate and
// written as the pseudo-terminal takes them.

#include "tools/ecrsim/EcrSimPrivate.h"

#include "link/Defs.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace fm {

namespace {

// Noise must not hold a byte that could pass for a control reply or the start of a frame, so
// noise() draws again when one of these comes up.
bool isControlNoise(uint8_t b)
{
    return b == kAck || b == kNak || b == kBusy || b == kFrameStart;
}

} // namespace

bool EcrSim::Private::roll(double rate)
{
    // A rate of 0 draws nothing from rng, so a fault that is switched off leaves the random
    // sequence as it was. A rate of 1 or more hits every time.
    if (rate <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < rate;
}

QByteArray EcrSim::Private::noise(int count)
{
    QByteArray out;
    out.reserve(count);
    while (out.size() < count) {
        const uint8_t b = uint8_t(rng() & 0xFF);
        if (!isControlNoise(b))
            out += char(b);
    }
    return out;
}

QByteArray EcrSim::Private::lineFaults(const QByteArray &bytes)
{
    if (opt.bitErrorRate <= 0 && opt.dropRate <= 0 && opt.duplicateRate <= 0)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 8);
    int faults = 0;
    for (char c : bytes) {
        // A dropped byte skips the other two faults; a duplicate repeats the byte as it stands
        // after any bit flip.
        if (roll(opt.dropRate)) {
            ++faults;
            continue;
        }
        if (roll(opt.bitErrorRate)) {
            c = char(uint8_t(c) ^ uint8_t(1u << (rng() % 8)));
            ++faults;
        }
        out += c;
        if (roll(opt.duplicateRate)) {
            out += c;
            ++faults;
        }
    }
    if (faults)
        withStats([faults](SimStats &s) { s.faultsApplied += faults; });
    return out;
}

void EcrSim::Private::send(const Reply &reply, Clock::time_point ready, int lineRate)
{
    if (reply.type == Reply::None)
        return;
    QByteArray bytes;
    if (opt.noiseBefore > 0)
        bytes += noise(opt.noiseBefore);
    if (reply.type == Reply::Control) {
        bytes += char(reply.control);
    } else {
        uint8_t out[kFrameSize];
        encodeFrame(reply.block, out);
        bytes += QByteArray(reinterpret_cast<const char *>(out), kFrameSize);
    }
    if (roll(opt.noiseRate)) {
        bytes += noise(1 + int(rng() % 24));
        withStats([](SimStats &s) { ++s.faultsApplied; });
    }
    // Runs once noise and reply are joined, so faults fall on both alike.
    bytes = lineFaults(bytes);

    OutChunk chunk;
    chunk.bytes = bytes;
    const Clock::time_point now = Clock::now();
    // outTail counts only while chunks are queued: a new reply then waits until the earlier ones
    // have had their full line time.
    Clock::time_point start = std::max({ready, now, output.empty() ? now : outTail});
    if (roll(opt.lateRate)) {
        start += std::chrono::milliseconds(std::max(opt.lateMs, 0));
        withStats([](SimStats &s) { ++s.faultsApplied; });
    }
    chunk.next = start;
    if (opt.byteByByte) {
        chunk.oneByOne = true;
        chunk.gap = std::chrono::microseconds(std::max(opt.byteGapUs, 1));
    }
    // Ten bit times per byte: at 9600 bit/s, 10 * 1000000000 / 9600 gives 1041666 ns. The longer
    // of the two gaps wins.
    if (opt.pace && lineRate > 0)
        chunk.gap = std::max(chunk.gap, Nanos(10 * 1000000000LL / lineRate));
    outTail = start + chunk.gap * bytes.size();
    output.push_back(chunk);
}

void EcrSim::Private::flushOutput(Clock::time_point now)
{
    while (!output.empty() && !writeBlocked) {
        OutChunk &c = output.front();
        if (c.next > now)
            return;
        // A paced chunk sends what has fallen due: with a gap of 1 ms and now 3.5 ms past next, 3
        // + 1 = 4 bytes.
        int count = int(c.bytes.size());
        if (c.oneByOne)
            count = 1;
        else if (c.gap.count() > 0)
            count = int(std::min<int64_t>(c.bytes.size(), (now - c.next) / c.gap + 1));
        const ssize_t n = ::write(pty.masterFd(), c.bytes.constData(), size_t(count));
        // clear() destroys the chunk c refers to, so nothing may touch c after it.
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                writeBlocked = true;
            else
                output.clear(); // the line is gone; nobody hears this reply
            return;
        }
        withStats([n](SimStats &s) { s.bytesSent += n; });
        c.bytes.remove(0, int(n));
        // One-by-one chunks count the gap from now, so a late wake-up never bunches bytes; paced
        // chunks count from the due time and catch up.
        if (c.oneByOne)
            c.next = now + c.gap;
        else
            c.next += c.gap * n;
        if (c.bytes.isEmpty())
            output.pop_front();
        else if (n < count)
            writeBlocked = true;
    }
}

} // namespace fm
