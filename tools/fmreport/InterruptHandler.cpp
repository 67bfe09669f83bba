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
int g_pipe[2] = {-1, -1};
struct sigaction g_oldInt, g_oldTerm, g_oldHup;

extern "C" void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[0], &byte, 1);
}
#elif defined(Q_OS_WIN)
BOOL WINAPI onConsoleCtrl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    // Runs on a thread of its own: hand over to the main thread.
    if (g_handler)
        QMetaObject::invokeMethod(g_handler, "fired", Qt::QueuedConnection, Q_ARG(int, SIGINT));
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
    SetConsoleCtrlHandler(onConsoleCtrl, FALSE);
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
