#include "jobs/TestCommand.h"
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"
#include "tools/fmreport/ConsoleSink.h"

#include <QTextStream>

namespace fm {

int runTestCli(CliContext &cx, const QStringList &args)
{
    if (!args.isEmpty()) {
        cx.err << "fmreport: test takes no arguments" << Qt::endl;
        return ExitUsage;
    }
    const TestOutcome outcome = RunTestCommand(cx.bus, cx.sink, cx.commName, cx.baudIndex);
    if (cx.interrupted())
        return ExitInterrupted;
    switch (outcome) {
    case TestOutcome::Passed:
        return ExitOk;
    case TestOutcome::OpenFailed:
        return ExitOpenFailed;
    case TestOutcome::ConnectFailed:
    case TestOutcome::DisconnectFailed:
        break;
    }
    return ExitRegisterFailed;
}

} // namespace fm
