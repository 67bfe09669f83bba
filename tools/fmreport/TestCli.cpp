/*
 * Runs the connection test as a console command: the arguments are checked first, then
 * runTestCommand does the work on the context's bus and sink, and its outcome becomes the exit
 * status.
 */
#include "jobs/TestCommand.h"
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"
#include "tools/fmreport/ConsoleSink.h"

#include <QTextStream>

namespace fm {

int runTestCli(CliContext &cx, const QStringList &args)
{
    CommandOptions opts(
        cx, QStringLiteral("test"), QString(),
        QStringLiteral("Connection test: opens the port, connects to the register, disconnects\n"
                       "and closes the port. The port and line rate are the global options."));
    if (!opts.parse(args))
        return opts.status();
    if (!opts.positional().isEmpty())
        return opts.usageError(QStringLiteral("takes no arguments"));
    const TestOutcome outcome = runTestCommand(cx.bus, cx.sink, cx.commName, cx.baudIndex);
    // An interrupt wins over the outcome, so a test cut short by Ctrl-C is not reported as a port
    // or register failure.
    if (cx.interrupted())
        return ExitInterrupted;
    switch (outcome) {
    case TestOutcome::Passed:
        return ExitOk;
    case TestOutcome::OpenFailed:
        return ExitOpenFailed;
    case TestOutcome::ConnectFailed:
        break;
    }
    return ExitRegisterFailed;
}

} // namespace fm
