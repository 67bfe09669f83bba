// fmreport: the register commands of the desktop program on the command line.
#include "base/AppInfo.h"
#include "base/CrashExit.h"
#include "tools/fmreport/Cli.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

int main(int argc, char *argv[])
{
    fm::installCrashExit("fmreport");
#ifdef Q_OS_UNIX
    // Output read by a pipe that closes early (`fmreport ... | head -1`) must
    // not cost the report: writes then just fail, and the run goes on.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fmreport"));
    QCoreApplication::setApplicationVersion(fm::programVersion());
    return fm::runCli(QCoreApplication::arguments());
}
