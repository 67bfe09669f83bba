#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"

namespace fm {

QList<CliCommand> cliCommands()
{
    return {
        {QStringLiteral("test"), QString(),
         QStringLiteral(
             "Connection test: open the port, connect to the register, disconnect, close."),
         runTestCli},
        {QStringLiteral("detail"),
         QStringLiteral("--name NAME (--z FROM TO | --date DDMMYY DDMMYY)"),
         QStringLiteral(
             "Detail report of a Z or date range, saved as Report/NAME_FROM_TO.txt and listed."),
         runDetailCli},
        {QStringLiteral("summary"),
         QStringLiteral("--name NAME (--z FROM TO | --date DDMMYY DDMMYY)"),
         QStringLiteral("Summary report of a Z or date range, saved and listed the same way."),
         runSummaryCli},
        {QStringLiteral("ports"), QStringLiteral("[--by-id DIR]"),
         QStringLiteral("List the serial ports: device, stable name, description, manufacturer,\n"
                        "                   serial number and the COM entry that opens it."),
         runPortsCli},
        {QStringLiteral("find"), QStringLiteral("[--port DEVICE ...]"),
         QStringLiteral(
             "Look for the register on every port (or the ones given), one line per\n"
             "                   port. Ports another program holds are left alone.\n"
             "                   Exit 0 found, 1 none answered, 2 no port could be opened."),
         runFindCli},
    };
}

} // namespace fm
