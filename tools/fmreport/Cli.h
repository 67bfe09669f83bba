#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTextStream;

namespace fm {

class ConsoleSink;
class RegisterLink;

// Exit statuses of fmreport.
enum CliExit {
    ExitOk = 0,
    ExitRegisterFailed = 1, // the register did not answer as it should
    ExitOpenFailed = 2,     // the port could not be opened
    ExitFileError = 3,      // a file could not be read or written
    ExitNotListed = 4,      // the report was saved but the list could not take it
    ExitNoDrive = 5,        // archive: no drive found, or it cannot be used
    ExitRecordFailed = 6,   // archive: not enough space, or the recording failed
    ExitVerifyFailed = 7,   // archive: recorded, but the read-back found a difference
    ExitReportExists = 8,   // detail, summary: the report exists and --replace was not given
    ExitUsage = 64,
    ExitHangUp = 129,      // SIGHUP (the terminal closed), cancelled as with Ctrl-C
    ExitInterrupted = 130, // Ctrl-C or SIGTERM
};

// What every command gets: the options in force, the link (port not yet
// opened), the console progress sink, and the output streams.
struct CliContext
{
    QString commName;  // "COMn" or a device path, from --port or the settings
    int baudIndex = 0; // from --baud or the settings
    RegisterLink &bus;
    ConsoleSink &sink;
    QTextStream &out;
    QTextStream &err;
    QStringList globalArgs; // the words between "fmreport" and the command, as given
    bool readOnly = false;  // --read-only before the command
    bool interrupted() const;
};

// The system a help text is written for: its folders, port names, signals.
enum class HelpSystem { Posix, Windows };
// The widest line of fmreport --help: a terminal of 80 columns shows each on one line.
constexpr int kHelpWidth = 79;
// fmreport --help for that system, or for the one the program runs on.
QString usageText(HelpSystem system);
QString usageText();

// One command of the command line. A new command is one more entry in
// cliCommands() (Commands.cpp) and a function of this shape; args are the
// words after the command's name, which the function reads with CommandOptions.
struct CliCommand
{
    QString name;
    QString arguments; // as shown in the usage line, e.g. "FROM TO"
    QString summary;   // one line for --help
    std::function<int(CliContext &, const QStringList &args)> run;
};

// The options of one command, a parser of its own: the command declares its
// options, then parse() answers --help with the command's own usage (exit 0)
// and reports wrong usage on stderr (exit 64). Long options take their value
// after a space or "=" (--name Jan, --name=Jan).
//
//   CommandOptions opts(cx, "detail", "FROM TO", "Detail report of ...");
//   const QCommandLineOption name = opts.add({"name"}, "Report name.", "NAME");
//   if (!opts.parse(args))
//       return opts.status();
//   ... opts.value(name), opts.positional(), opts.usageError("why") ...
class CommandOptions
{
public:
    CommandOptions(CliContext &cx, const QString &command, const QString &arguments,
                   const QString &description);
    QCommandLineOption add(const QStringList &names, const QString &help,
                           const QString &valueName = QString());
    // False when the command must stop now with status(): after --help, or
    // after a usage error already printed.
    bool parse(const QStringList &args);
    int status() const { return m_status; }

    bool isSet(const QCommandLineOption &o) const { return m_parser.isSet(o); }
    QString value(const QCommandLineOption &o) const { return m_parser.value(o); }
    QStringList values(const QCommandLineOption &o) const { return m_parser.values(o); }
    QStringList positional() const { return m_parser.positionalArguments(); }
    // "fmreport: COMMAND: why" and the command's usage line on stderr; 64.
    int usageError(const QString &why);
    // A whole-number option in min..max into *out (left as it is when the
    // option is not given). False after the usage error (why, or "--NAME
    // takes a number MIN..MAX") is printed; status() then holds 64.
    bool number(const QCommandLineOption &o, int min, int max, int *out,
                const QString &why = QString());
    QString usageLine() const;

private:
    // "--port belongs before the command: fmreport --port X detail ..." when
    // args hold an option of fmreport itself; empty otherwise.
    QString misplacedGlobalOption(const QStringList &args) const;

    CliContext &m_cx;
    QString m_command;
    QString m_arguments;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    int m_status = 0;
};

QList<CliCommand> cliCommands();

// The whole command line: options, settings, dispatch. A QCoreApplication
// must exist. args includes the program name.
int runCli(const QStringList &args);

} // namespace fm
