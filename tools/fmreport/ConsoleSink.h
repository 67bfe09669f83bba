#pragma once

#include "base/ProgressSink.h"

class QTextStream;

namespace fm {

// The progress window of the command line: each status on its own line,
// errors on the error stream. Once the operator has cancelled (Ctrl-C) it
// shows nothing more, as a closed progress window does.
class ConsoleSink : public ProgressSink
{
public:
    ConsoleSink(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

    void show() override;
    void close() override;
    void showStatus(bool error, const QString &text) override;
    void setMargin(int total) override;
    void setProgress(int current) override;
    ProgressState progressState() const override { return m_state; }
    // Nobody to press OK: the error line stands, the command goes on.
    void waitForAcknowledge() override;

    // Ctrl-C: like the progress window's Cancel.
    void cancel() { m_state = ProgressState::Closed; }
    // The job closed its progress: its work is done (a report saved), and a
    // signal now has nothing left to cancel.
    bool done() const { return m_done; }

private:
    QTextStream &m_out;
    QTextStream &m_err;
    ProgressState m_state = ProgressState::Working;
    int m_total = 0;
    bool m_done = false;
};

} // namespace fm
