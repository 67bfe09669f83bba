#pragma once

// The simulator's state and the members its parts share: EcrSim.cpp (the
// public face), EcrSimLoop.cpp (the thread and the port's events),
// EcrSimReceive.cpp (frames in), EcrSimAnswers.cpp (what the register
// answers) and EcrSimOutput.cpp (bytes out, with the line's faults).

#include "link/FrameCodec.h"
#include "tools/ecrsim/EcrSim.h"
#include "tools/ecrsim/Pty.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

namespace fm {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

class EcrSim::Private
{
public:
    struct Reply
    {
        enum Type { None, Control, Frame } type = None;
        uint8_t control = 0;
        uint8_t block[kBlockSize] = {};
    };

    struct OutChunk
    {
        QByteArray bytes;
        Clock::time_point next; // when the next byte is due
        Nanos gap{0};           // between bytes; 0: all at once
        bool oneByOne = false;
    };

    struct Pending
    {
        uint8_t block[kBlockSize];
        Clock::time_point ready;
        int lineRate;
    };

    struct ReportSession
    {
        bool active = false;
        ReportKind kind = ReportKind::Detail;
        ReportRange range;
        uint32_t pages = 0;
        uint32_t lastPage = 0;
    };

    // Bytes 1-2 of a block, low byte first.
    static uint16_t parameterOf(const uint8_t *block)
    {
        return uint16_t(block[1] | (block[2] << 8));
    }
    static bool isRequest(const uint8_t *block, uint8_t command, uint16_t parameter)
    {
        return block[0] == command && parameterOf(block) == parameter;
    }

    // Shared with the caller's thread, under the mutex.
    mutable std::mutex mutex;
    SimOptions options;
    SimStats stats;
    std::function<void(const QString &)> logger;
    std::atomic<bool> optionsChanged{true};
    std::atomic<bool> stopRequested{false};
    QString linkPath;
    QString devicePath;
    bool running = false;

    // The simulator's own, touched only by its thread while it runs.
    std::thread thread;
    Pty pty;
    int wakeFd = -1;
    int notifyFd = -1;
    SimOptions opt; // snapshot
    std::mt19937_64 rng{1};
    uint64_t seededWith = 0;
    QList<SimFaultRule> rules;
    QList<int> ruleUses;
    FiscalMemory memory;

    uint8_t frame[kFrameSize] = {};
    int rxPos = 0;
    Clock::time_point rxStart;
    std::deque<Pending> pending;
    std::deque<OutChunk> output;
    Clock::time_point outTail;
    bool writeBlocked = false;

    int currentRate = 9600;
    int handshakeAttempts = 0;
    bool silenced = false;
    ReportSession report;
    int slaveOpens = 0;
    bool closing = false;
    bool pcLetsGoAtOnce();

    void run();
    void refreshOptions(bool force);
    void drainNotify();
    void resetSession();
    void collect(const uint8_t *bytes, int count, Clock::time_point now);
    void frameComplete(Clock::time_point now);
    void processDue(Clock::time_point now);
    void handle(const Pending &p, Clock::time_point now);
    bool classify(const uint8_t *block, SimRequest *kind, uint32_t *pageNo);
    void countRequest(const Pending &p, SimRequest kind);
    int takeFaultRule(SimRequest kind, uint32_t pageNo);
    static void spoilReply(SimFault fault, Reply *reply, QString *note);
    void answer(SimRequest kind, uint32_t pageNo, const uint8_t *block, Reply *reply,
                QString *note);
    static void frameReply(const uint8_t *request, const QByteArray &replyData, Reply *reply);
    static void controlReply(uint8_t byte, Reply *reply, QString *note);
    void answerHandshake(const uint8_t *data, Reply *reply, QString *note);
    void answerReport(const uint8_t *block, Reply *reply, QString *note);
    void answerPage(uint32_t pageNo, const uint8_t *block, Reply *reply, QString *note);
    void send(const Reply &reply, Clock::time_point ready, int lineRate);
    QByteArray lineFaults(const QByteArray &bytes);
    QByteArray noise(int count);
    void flushOutput(Clock::time_point now);
    bool roll(double rate);
    void log(const QString &line);
    template <typename F> void withStats(F f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        f(stats);
    }
};

} // namespace fm
