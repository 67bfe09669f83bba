#pragma once

// Shared pieces of the upload tests: a progress sink that records what the
// progress window would show and can press Cancel, and the expected report
// files computed straight from the simulator's fiscal memory.

#include "base/ProgressSink.h"
#include "link/FrameCodec.h"
#include "link/RegisterLink.h"
#include "tools/ecrsim/FiscalMemory.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace fm {

class RecordingSink : public ProgressSink
{
public:
    // Called when Cancel is pressed (the progress window aborts the link).
    std::function<void()> abort;
    // Press Cancel from inside the next wait once this status text, or this
    // page counter, is shown.
    QString cancelAtStatus;
    int cancelAtProgress = 0;

    QStringList log;      // "show", "status:...", "error:...", "close", "cancel", "ok"
    QStringList statuses; // normal and error texts, in order
    QList<int> margins;
    QList<int> progresses;
    ProgressState state = ProgressState::Working;
    bool visible = false;

    void show() override
    {
        visible = true;
        state = ProgressState::Working;
        log << "show";
    }
    void close() override
    {
        visible = false;
        log << "close";
    }
    void showStatus(bool error, const QString &text) override
    {
        if (state == ProgressState::Closed)
            return;
        log << (error ? "error:" : "status:") + text;
        statuses << text;
        state = error ? ProgressState::ErrorWaits : ProgressState::Working;
        if (!error && !cancelAtStatus.isEmpty() && text == cancelAtStatus)
            pressCancelSoon();
    }
    void setMargin(int total) override { margins << total; }
    void setProgress(int current) override
    {
        progresses << current;
        if (cancelAtProgress > 0 && current == cancelAtProgress)
            pressCancelSoon();
    }
    ProgressState progressState() const override { return state; }
    void waitForAcknowledge() override
    {
        if (state == ProgressState::ErrorWaits) {
            log << "ok";
            visible = false;
            state = ProgressState::Closed;
        }
    }

    QStringList errors() const
    {
        QStringList out;
        for (const QString &l : log)
            if (l.startsWith("error:"))
                out << l.mid(6);
        return out;
    }

private:
    void pressCancelSoon()
    {
        cancelAtStatus.clear();
        cancelAtProgress = 0;
        // Runs inside the link's next wait, as a click would.
        QTimer::singleShot(0, [this] {
            log << "cancel";
            if (abort)
                abort();
            visible = false;
            state = ProgressState::Closed;
        });
    }
};

// A line as the register's 24 bytes give it: up to the first 0; none when
// the first byte is 0.
inline QByteArray lineOf(const QByteArray &page, int k)
{
    const QByteArray raw = page.mid(24 * k, 24);
    const int zero = raw.indexOf('\0');
    return zero < 0 ? raw : raw.left(zero);
}

inline QList<QByteArray> allPages(const FiscalMemory &memory, ReportKind kind,
                                  const ReportRange &range)
{
    QList<QByteArray> pages;
    for (uint32_t n = 1;; ++n) {
        const QByteArray page = memory.page(kind, range, n);
        if (page.isEmpty())
            break;
        pages << page;
        if (FiscalMemory::isLastPage(page))
            break;
    }
    return pages;
}

// Detail: the title and the range (the last two lines) first, after a blank row.
inline QList<QByteArray> expectedDetailRows(const QList<QByteArray> &pages)
{
    QList<QByteArray> lines;
    for (const QByteArray &page : pages)
        for (int k = 0; k < 10; ++k)
            if (page.at(24 * k) != 0)
                lines << lineOf(page, k);
    const int n = int(lines.size());
    if (n == 0)
        return {QByteArray()};
    if (n == 1)
        return {QByteArray(), QByteArray(), lines[0]};
    QList<QByteArray> rows{QByteArray(), lines[n - 2], lines[n - 1]};
    rows += lines.mid(0, n - 2);
    return rows;
}

// Summary: lines 2 and 3 of the last page, the body lines, three blank rows.
inline QList<QByteArray> expectedSummaryRows(const QList<QByteArray> &pages)
{
    QList<QByteArray> rows{lineOf(pages.last(), 2), lineOf(pages.last(), 3)};
    for (int p = 0; p + 1 < pages.size(); ++p)
        for (int k = 0; k < 10; ++k)
            if (pages[p].at(24 * k) != 0)
                rows << lineOf(pages[p], k);
    rows << QByteArray() << QByteArray() << QByteArray();
    return rows;
}

inline QByteArray fileOf(const QList<QByteArray> &rows)
{
    QByteArray out;
    for (const QByteArray &r : rows)
        out += r + "\r\n";
    return out;
}

// Which of the awkward line shapes the pages hold: a full 24-byte line, a
// line cut at an inner 0, a skipped line (first byte 0, others not).
struct LineShapes
{
    bool full = false, cut = false, skipped = false;
};
inline LineShapes shapesIn(const QList<QByteArray> &pages)
{
    LineShapes s;
    for (const QByteArray &page : pages)
        for (int k = 0; k < 10; ++k) {
            const QByteArray raw = page.mid(24 * k, 24);
            const int zero = raw.indexOf('\0');
            if (zero < 0)
                s.full = true;
            else if (zero == 0 && raw.count('\0') < 24)
                s.skipped = true;
            else if (zero > 0 && raw.mid(zero).count('\0') < raw.size() - zero)
                s.cut = true;
        }
    return s;
}

// The blocks the PC sent, decoded from the link trace (DEBUG.LOG): what
// really went over the line.
inline QList<QByteArray> sentBlocks(const QByteArray &trace)
{
    QList<QByteArray> blocks;
    const QList<QByteArray> lines = trace.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(">>>>>>Send data"))
            continue;
        QByteArray frame;
        for (++i; i < lines.size() && !lines[i].trimmed().isEmpty(); ++i)
            frame += QByteArray::fromHex(lines[i].trimmed().replace(' ', ""));
        if (frame.size() < kFrameSize)
            continue;
        uint8_t block[kBlockSize];
        bool bad = false;
        decodeFrame(reinterpret_cast<const uint8_t *>(frame.constData()), block, bad);
        if (!bad)
            blocks << QByteArray(reinterpret_cast<const char *>(block), kBlockContent);
    }
    return blocks;
}

// A link with its trace on that gives up on a silent register within a
// second or two instead of the production minute.
inline std::unique_ptr<RegisterLink> quickLink(int retryInterval)
{
    auto bus = std::make_unique<RegisterLink>();
    bus->traceEnabled = true;
    bus->retryInterval = retryInterval;
    bus->retryCount = 2;
    bus->handshakeWait = 60;
    return bus;
}

} // namespace fm
