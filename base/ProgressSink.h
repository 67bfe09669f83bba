#pragma once

#include <QString>

namespace fm {

// What a long register job tells the operator and asks back. The progress
// window implements it in the GUI; the command line and tests have their own.
enum class ProgressState {
    Working,    // shown, the job runs
    ErrorWaits, // an error status waits for OK
    Closed,     // the operator closed it (OK or Cancel)
};

class ProgressSink
{
public:
    virtual ~ProgressSink() = default;

    // Shown without a modal loop; resets the counters and the state to Working.
    virtual void show() = 0;
    // The program closes it after a successful run (ProgressState unchanged).
    virtual void close() = 0;

    virtual void showStatus(bool error, const QString &text) = 0;
    virtual void setMargin(int total) = 0;
    virtual void setProgress(int current) = 0;

    virtual ProgressState progressState() const = 0;

    // After an error status: returns once the operator has acknowledged
    // (ProgressState::Closed). Non-interactive sinks return at once.
    virtual void waitForAcknowledge() = 0;
};

} // namespace fm
