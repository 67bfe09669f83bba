#pragma once

#include <QObject>
#include <functional>

namespace fm {

// Turns Ctrl-C, a polite kill and a hang-up (SIGINT, SIGTERM, SIGHUP; on
// Windows the console's Ctrl-C, Ctrl-Break and close events) into a
// call on the main thread, from the event loop: the signal handler only writes
// a byte to a socket pair, so the link's wait wakes up as it does for any
// other event. Only one at a time.
class InterruptHandler : public QObject
{
    Q_OBJECT
public:
    explicit InterruptHandler(std::function<void()> onInterrupt, QObject *parent = nullptr);
    ~InterruptHandler() override;

    // What a console closing counts as on Windows: SIGHUP's number.
    static constexpr int HangUp = 1;

    int count() const { return m_count; }
    // The first signal that came (SIGINT's number for Ctrl-C on Windows, HangUp
    // for the console window closing or the user logging off); 0: none.
    int firstSignal() const { return m_signal; }
    // Whether the first was a hang-up: the terminal or the console window closed.
    bool hungUp() const { return m_signal == HangUp; }

private:
    Q_INVOKABLE void fired(int signal);

    std::function<void()> m_onInterrupt;
    int m_count = 0;
    int m_signal = 0;
};

} // namespace fm
