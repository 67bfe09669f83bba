#include "tools/fmreport/InterruptHandler.h"

#include <QSocketNotifier>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace fm {

namespace {
InterruptHandler *g_handler = nullptr;
#ifdef Q_OS_UNIX
static_assert(InterruptHandler::HangUp == SIGHUP, "a hang-up is SIGHUP on POSIX systems");
int g_pipe[2] = {-1, -1};
struct sigaction g_oldInt, g_oldTerm, g_oldHup;

extern "C" void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
}
#elif defined(Q_OS_WIN)
// Set once the command has closed the port and written its trace.
HANDLE g_finished = nullptr;

BOOL WINAPI onConsoleCtrl(DWORD type)
{
    // Runs on a thread of its own: hand over to the main thread.
    const bool hangUp =
        type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && !hangUp)
        return FALSE;
    if (g_handler)
        QMetaObject::invokeMethod(g_handler, "fired", Qt::QueuedConnection,
                                  Q_ARG(int, hangUp ? InterruptHandler::HangUp : SIGINT));
    if (hangUp && g_finished) {
        // Windows ends the process as soon as this returns (and after a few
        // seconds in any case): let the goodbye, the port's closing and the
        // trace happen first, then the main thread's exit with its status.
        if (WaitForSingleObject(g_finished, 4000) == WAIT_OBJECT_0)
            Sleep(INFINITE);
    }
    return TRUE;
}
#endif
} // namespace

InterruptHandler::InterruptHandler(std::function<void()> onInterrupt, QObject *parent)
    : QObject(parent), m_onInterrupt(std::move(onInterrupt))
{
    g_handler = this;
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        const ssize_t n = ::read(g_pipe[1], buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i)
            fired(buf[i]);
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &g_oldInt);
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    // The terminal closing (SIGHUP) would otherwise end the process at once,
    // with no goodbye to the register and no trace written.
    ::sigaction(SIGHUP, &sa, &g_oldHup);
#elif defined(Q_OS_WIN)
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleCtrl, TRUE);
#endif
}

InterruptHandler::~InterruptHandler()
{
#ifdef Q_OS_UNIX
    if (g_pipe[0] >= 0) {
        ::sigaction(SIGINT, &g_oldInt, nullptr);
        ::sigaction(SIGTERM, &g_oldTerm, nullptr);
        ::sigaction(SIGHUP, &g_oldHup, nullptr);
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
#elif defined(Q_OS_WIN)
    g_handler = nullptr;
    if (m_signal == HangUp) {
        // The handler thread holds the process until here; it must stay
        // registered, or Windows would end the process before main returns.
        SetEvent(g_finished);
        return;
    }
    SetConsoleCtrlHandler(onConsoleCtrl, FALSE);
    CloseHandle(g_finished);
    g_finished = nullptr;
#endif
    g_handler = nullptr;
}

void InterruptHandler::fired(int signal)
{
    ++m_count;
    if (m_signal == 0)
        m_signal = signal;
    if (m_onInterrupt)
        m_onInterrupt();
}

} // namespace fm
