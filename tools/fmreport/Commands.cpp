/*
 * Holds the table that ties each command word to the function that runs it. The list is built anew
 * on each call and returned by value; runCli searches it for an exact, case-sensitive name.
 */
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"

namespace fm {

QList<CliCommand> cliCommands()
{
    // The argument and summary texts are for display and check nothing: each run function parses
    // its own words. A changed option must therefore be changed here as well as in that function.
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
        {QStringLiteral("archive"), QStringLiteral("[--drive DRIVE] [--no-verify] FILE..."),
         QStringLiteral("Record the files as a new disc session and verify it; --list shows "
                        "the sessions."),
         runArchiveCli},
        {QStringLiteral("ports"), QString(),
         QStringLiteral("List the serial ports, their stable names and COM entries."), runPortsCli},
        {QStringLiteral("find"), QStringLiteral("[--port DEVICE ...]"),
         QStringLiteral("Look for the register on every port, or on the ones given."), runFindCli},
    };
}

} // namespace fm
