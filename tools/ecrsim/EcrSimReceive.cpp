// Frames in: collected byte by byte as a register does, checked for their
// checksum and line rate, and queued until the register would have heard them.

#include "tools/ecrsim/EcrSimPrivate.h"

#include "link/Defs.h"

#include <algorithm>

#include <poll.h>

namespace fm {

// Collects frames the way a register does: 0x03, 299 bytes with bit 7 set,
// 0x04. Anything else between frames (the PC's trailing 0xFF, noise) is passed over.
void EcrSim::Private::collect(const uint8_t *bytes, int count, Clock::time_point now)
{
    for (int i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        bool accepted;
        if (rxPos == 0)
            accepted = b == kFrameStart;
        else if (rxPos < kFrameSize - 1)
            accepted = b >= 0x80;
        else
            accepted = b == kFrameEnd;
        if (accepted) {
            if (rxPos == 0)
                rxStart = now;
            frame[rxPos] = b;
            if (rxPos == kFrameSize - 1) {
                rxPos = 0;
                frameComplete(now);
            } else {
                ++rxPos;
            }
        } else {
            rxPos = 0;
            if (b == kFrameStart) {
                rxStart = now;
                frame[0] = b;
                rxPos = 1;
            }
        }
    }
}

// A port closed right after a write may put its old settings back before the
// kernel has handed the last bytes over, so they turn up here under the
// restored rate. The PC letting go at once marks that case: the frame went out
// at the session's rate. A PC that sent at a wrong rate waits for an answer.
bool EcrSim::Private::pcLetsGoAtOnce()
{
    if (closing || slaveOpens != 1 || notifyFd < 0)
        return false;
    pollfd w{notifyFd, POLLIN, 0};
    return ::poll(&w, 1, 50) == 1 && (w.revents & POLLIN);
}

void EcrSim::Private::frameComplete(Clock::time_point now)
{
    Pending p;
    bool checksumError = false;
    decodeFrame(frame, p.block, checksumError);
    if (checksumError) {
        withStats([](SimStats &s) { ++s.badFrames; });
        log(QStringLiteral("frame with a bad checksum ignored"));
        return;
    }
    int lineRate = closing ? currentRate : pty.slaveSpeed();
    if (!opt.anyRate && lineRate != currentRate && pcLetsGoAtOnce())
        lineRate = currentRate;
    if (!opt.anyRate && lineRate != currentRate) {
        withStats([](SimStats &s) { ++s.wrongRateFrames; });
        // Heard at the wrong rate the frame is noise to the register; the
        // handshake is still counted as an attempt.
        if (isRequest(p.block, kRegisterCommand, kHandshakeParameter)) {
            ++handshakeAttempts;
            withStats([&p, lineRate](SimStats &s) {
                ++s.handshakes;
                s.lastHandshake = QByteArray(reinterpret_cast<const char *>(p.block), kBlockSize);
                s.lastHandshakeLineRate = lineRate;
            });
        }
        log(QStringLiteral("frame at %1 bit/s not heard (register at %2)")
                .arg(lineRate)
                .arg(currentRate));
        return;
    }
    withStats([](SimStats &s) { ++s.framesReceived; });
    p.lineRate = currentRate;
    p.ready = now;
    if (opt.pace && currentRate > 0)
        p.ready =
            std::max(now, rxStart + Nanos(int64_t(kFrameSize) * 10 * 1000000000LL / currentRate));
    p.ready += std::chrono::milliseconds(std::max(opt.thinkMs, 0));
    pending.push_back(p);
}

void EcrSim::Private::processDue(Clock::time_point now)
{
    while (!pending.empty() && pending.front().ready <= now) {
        const Pending p = pending.front();
        pending.pop_front();
        handle(p, now);
    }
}

} // namespace fm
