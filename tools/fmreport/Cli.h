#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTextStream;

namespace fm {

class ConsoleSink;
class TVaskIBusComm;

// Exit statuses of fmreport.
enum CliExit {
    ExitOk = 0,
    ExitRegisterFailed = 1, // the register did not answer as it should
    ExitOpenFailed = 2,     // the port could not be opened
    ExitFileError = 3,      // a file could not be read or written
    ExitUsage = 64,
    ExitInterrupted = 130, // Ctrl-C
};

// What every command gets: the options in force, the link (port not yet
// opened), the console progress sink, and the output streams.
struct CliContext
{
    QString commName;  // "COMn" or a device path, from --port or the settings
    int baudIndex = 0; // from --baud or the settings
    TVaskIBusComm &bus;
    ConsoleSink &sink;
    QTextStream &out;
    QTextStream &err;
    bool interrupted() const;
};

// One command of the command line. A new command is one more entry in
// cliCommands() (Commands.cpp) and a function of this shape.
struct CliCommand
{
    QString name;
    QString arguments; // as shown in the usage line, e.g. "FROM TO"
    QString summary;   // one line for --help
    std::function<int(CliContext &, const QStringList &args)> run;
};

QList<CliCommand> cliCommands();

// The whole command line: options, settings, dispatch. A QCoreApplication
// must exist. args includes the program name.
int runCli(const QStringList &args);

} // namespace fm
