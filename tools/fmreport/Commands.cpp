#include "Cli.h"
#include "CliCommands.h"

namespace fm {

QList<CliCommand> cliCommands()
{
    return {
        {QStringLiteral("test"), QString(),
         QStringLiteral("Connection test: open the port, connect to the register, disconnect, close."),
         runTestCli},
    };
}

} // namespace fm
