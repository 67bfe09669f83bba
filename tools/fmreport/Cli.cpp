/*
 * Takes the fmreport command line from its words to an exit status. runCli parses the options
 * before the command, finds the CliCommand by name, settles the folder and the settings, and hands
 * the command a CliContext. The command reads its own words through CommandOptions, whose parse()
 * and number() leave the status to exit with in m_status when they return false. An interrupt
 * reaches the running command through the shared sink and bus, and through g_interrupts, which
 * CliContext::interrupted() reads.
 */
#include "tools/fmreport/Cli.h"

#include "base/AppInfo.h"
#include "base/CodePage.h"
#include "base/FileError.h"
#include "base/Messages.h"
#include "base/Paths.h"
#include "base/Settings.h"
#include "link/RegisterLink.h"
#include "store/ReportListStore.h"
#include "tools/fmreport/ConsoleSink.h"
#include "tools/fmreport/InterruptHandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <optional>

namespace fm {

namespace {
// Counts only the interrupts taken as a cancel: one that comes after the job is done leaves it at
// 0, so interrupted() stays false.
int g_interrupts = 0;
const char kHelpHint[] = "Run fmreport --help for the commands and options.\n";

// Message boxes become lines on the error stream (the link's open failure, file errors).
Messages::Answer printMessage(Messages::Icon, const QString &, const QString &text,
                              Messages::Buttons buttons)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fprintf(stderr, "fmreport: %s\n", qPrintable(t));
    std::fflush(stderr);
    // Nobody is asked, so the answer is derived from the buttons the caller offered.
    return Messages::unattendedAnswer(buttons);
}
} // namespace

bool CliContext::interrupted() const
{
    return g_interrupts > 0;
}

CommandOptions::CommandOptions(CliContext &cx, const QString &command, const QString &arguments,
                               const QString &description)
    : m_cx(cx), m_command(command), m_arguments(arguments),
      m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Show this command's options."))
{
    m_parser.setApplicationDescription(description);
    m_parser.addOption(m_help);
}

// Declare options before parse(). The returned option is the key that isSet(), value() and
// number() look up later.
QCommandLineOption CommandOptions::add(const QStringList &names, const QString &help,
                                       const QString &valueName)
{
    const QCommandLineOption o(names, help, valueName);
    m_parser.addOption(o);
    return o;
}

QString CommandOptions::usageLine() const
{
    QString line = QStringLiteral("fmreport [OPTIONS] ") + m_command;
    if (!m_arguments.isEmpty())
        line += QLatin1Char(' ') + m_arguments;
    return line;
}

namespace {
// A word as a shell would need it typed again.
QString shellWord(const QString &word)
{
    // The + makes an empty word fail the match, so it comes out as '' and is not lost from the
    // line.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:=,+@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}
} // namespace

QString CommandOptions::misplacedGlobalOption(const QStringList &args) const
{
    // The options of fmreport itself; a command that has one of these names
    // (find --port) never gets here with it.
    static const QStringList takesValue{QStringLiteral("dir"), QStringLiteral("port"),
                                        QStringLiteral("baud")};
    static const QStringList flags{QStringLiteral("read-only")};
    // Filled by the parse that has just failed, so this is meaningful only after m_parser.parse().
    // The first unknown name that is a global option is the one reported.
    const QStringList unknown = m_parser.unknownOptionNames();
    QString name;
    for (const QString &n : unknown) {
        if (takesValue.contains(n) || flags.contains(n)) {
            name = n;
            break;
        }
    }
    if (name.isEmpty())
        return QString();

    // The same command line with the option moved before the command.
    QStringList moved;
    QStringList rest;
    // With name "port", the words 1 5 --port COM3 --name X split into moved = --port COM3 and rest
    // = 1 5 --name X. Both keep their order, and repeated uses of the option all move.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QStringLiteral("--") + name) {
            moved << a;
            // The separate value has to travel with its option, or it would be left behind as a
            // positional word. The = form below carries its value in the same word.
            if (takesValue.contains(name) && i + 1 < args.size())
                moved << args.at(++i);
        } else if (a.startsWith(QStringLiteral("--") + name + QLatin1Char('='))) {
            moved << a;
        } else {
            rest << a;
        }
    }
    QStringList line{QStringLiteral("fmreport")};
    // Global options already given stay in front, so the suggested line keeps them.
    for (const QString &w : m_cx.globalArgs + moved + QStringList{m_command} + rest)
        line << shellWord(w);
    return QStringLiteral("--%1 belongs before the command: %2")
        .arg(name, line.join(QLatin1Char(' ')));
}

bool CommandOptions::parse(const QStringList &args)
{
    // QCommandLineParser skips the first word as the program name, so one is put in front of args.
    if (!m_parser.parse(QStringList{QStringLiteral("fmreport")} + args)) {
        const QString misplaced = misplacedGlobalOption(args);
        m_status = usageError(misplaced.isEmpty() ? m_parser.errorText() : misplaced);
        return false;
    }
    if (m_parser.isSet(m_help)) {
        // Qt's first line names the program file only; ours names the command.
        QString text = m_parser.helpText();
        // Only the text before the first newline is replaced. That newline stays, and with the one
        // added here it makes a blank line after the usage.
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: ") + usageLine() + QLatin1Char('\n'));
        m_cx.out << text << Qt::flush;
        m_status = ExitOk;
        return false;
    }
    return true;
}

bool CommandOptions::number(const QCommandLineOption &o, int min, int max, int *out,
                            const QString &why)
{
    // An absent option counts as success, and *out keeps the default the caller put there.
    if (!isSet(o))
        return true;
    bool ok = false;
    // Text that is no number, or one too big for int, clears ok. *out is written only after the
    // range check, so a refused value never reaches it.
    const int v = value(o).toInt(&ok);
    if (!ok || v < min || v > max) {
        // The message uses the first name the option was declared with, so the long name should
        // come first in add().
        m_status = usageError(why.isEmpty() ? QStringLiteral("--%1 takes a number %2..%3")
                                                  .arg(o.names().first())
                                                  .arg(min)
                                                  .arg(max)
                                            : why);
        return false;
    }
    *out = v;
    return true;
}

// Returns the status but does not store it in m_status; parse() and number() do that themselves. A
// command calling this directly must return the result, not status().
int CommandOptions::usageError(const QString &why)
{
    m_cx.err << "fmreport: " << m_command << ": " << why << "\n"
             << "usage: " << usageLine() << "\n"
             << "Run fmreport " << m_command << " --help for its options." << Qt::endl;
    return ExitUsage;
}

namespace {

// --baud's value: a rate index 0..4. False after saying what it takes.
bool readBaudIndex(const QString &value, int *baudIndex, QTextStream &err)
{
    bool ok = false;
    *baudIndex = value.toInt(&ok);
    if (ok && *baudIndex >= 0 && *baudIndex <= 4)
        return true;
    err << "fmreport: --baud takes an index 0..4 (0=9600 1=19200 2=38400 3=57600 4=115200)"
        << Qt::endl;
    return false;
}

// The folder the program keeps its files in: dir (--dir, made when missing)
// or, without one, the one the program's place gives. False when dir cannot
// be made, after saying so.
bool chooseAppDir(const std::optional<QString> &dir, QTextStream &err)
{
    if (dir) {
        // Checked before mkpath, so a refused folder is not created on the way.
        const QString problem = programFolderProblem(QFileInfo(*dir).absoluteFilePath());
        if (!problem.isEmpty()) {
            err << "fmreport: " << problem << Qt::endl;
            return false;
        }
        if (!QDir().mkpath(*dir)) {
            err << "fmreport: cannot create the directory " << *dir << Qt::endl;
            return false;
        }
        setAppDir(*dir);
        return true;
    }
    const QString movedNote = initAppDirFromProgram();
    // The note is only information: the run goes on with the folder already chosen.
    if (!movedNote.isEmpty())
        err << "fmreport: " << movedNote << Qt::endl;
    return true;
}

} // namespace

int runCli(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    // Option parsing stops at the command's name. Everything after it, such as --name, stays in
    // the positional words for CommandOptions.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption dirOpt(QStringLiteral("dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QString(), QStringLiteral("PORT"));
    const QCommandLineOption baudOpt(QStringLiteral("baud"), QString(), QStringLiteral("INDEX"));
    const QCommandLineOption readOnlyOpt(QStringLiteral("read-only"));
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOpt(QStringLiteral("version"));
    parser.addOptions({dirOpt, portOpt, baudOpt, readOnlyOpt, helpOpt, versionOpt});
    if (!parser.parse(args)) {
        err << "fmreport: " << parser.errorText() << "\n" << kHelpHint << Qt::flush;
        return ExitUsage;
    }
    if (parser.isSet(helpOpt)) {
        out << usageText() << Qt::flush;
        return ExitOk;
    }
    if (parser.isSet(versionOpt)) {
        out << "fmreport " << programVersion() << Qt::endl;
        return ExitOk;
    }
    QStringList positional = parser.positionalArguments();
    // Must be taken before takeFirst() shortens positional. For fmreport --port COM3 detail --z 1
    // 5 there are 7 words, 4 of them positional, so mid(1, 2) gives --port COM3.
    const QStringList globalArgs = args.mid(1, args.size() - 1 - positional.size());
    if (positional.isEmpty()) {
        err << "fmreport: no command given\n" << kHelpHint << Qt::flush;
        return ExitUsage;
    }
    const QString name = positional.takeFirst();
    const QList<CliCommand> commands = cliCommands();
    // An iterator into commands, so that list has to outlive the call to run below.
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CliCommand &c) { return c.name == name; });
    if (command == commands.end()) {
        err << "fmreport: unknown command \"" << name << "\"\n" << kHelpHint << Qt::flush;
        return ExitUsage;
    }

    // -1 stands for "not given", since 0 is a valid index. A wrong index ends the run here, before
    // a folder is made.
    int baudIndex = -1;
    if (parser.isSet(baudOpt) && !readBaudIndex(parser.value(baudOpt), &baudIndex, err))
        return ExitUsage;
    const std::optional<QString> dir =
        parser.isSet(dirOpt) ? std::optional<QString>(parser.value(dirOpt)) : std::nullopt;
    if (!chooseAppDir(dir, err))
        return ExitFileError;
    Messages::setPresenter(printMessage);
    // Has to come before the context is built, which falls back on settings() for the port and the
    // rate.
    loadSettings();
    // The list is read and written in the configured code page.
    const QString codePageNote = CodePage::reload();
    if (!codePageNote.isEmpty())
        err << "fmreport: " << codePageNote << Qt::endl;

    RegisterLink bus;
    bus.traceEnabled = true; // as the desktop program does
    ConsoleSink sink(out, err);
    CliContext cx{parser.isSet(portOpt) ? parser.value(portOpt) : commNameFor(settings().portIndex),
                  baudIndex >= 0 ? baudIndex : settings().baudIndex,
                  bus,
                  sink,
                  out,
                  err,
                  globalArgs};
    cx.readOnly = parser.isSet(readOnlyOpt);

    g_interrupts = 0;
    // The callback holds references to sink, bus and err, so the handler is declared after them
    // and is destroyed first. It runs from the event loop, not inside the signal itself, so it can
    // write to streams and call the link.
    InterruptHandler interrupt([&] {
        // Past the end of the job (the report is saved) the outcome stands:
        // one outcome, one status, not "cancelled" and then "Saved".
        if (sink.done() && g_interrupts == 0) {
            err << Qt::endl << "fmreport: too late to cancel: the work is done" << Qt::endl;
            return;
        }
        ++g_interrupts;
        err << Qt::endl << "fmreport: cancelled" << Qt::endl;
        // The sink is closed first, so that statuses reported while the link aborts are no longer
        // printed.
        sink.cancel();
        bus.abort();
        ReportListStore::cancelLockWaits();
    });

    try {
        const int status = command->run(cx, positional);
        out.flush();
        // Only a command that ended as interrupted changes from 130 to 129; one that finished with
        // another status keeps it, even after a hang-up.
        if (status == ExitInterrupted && interrupt.hungUp())
            return ExitHangUp;
        return status;
    } catch (const FileError &e) {
        err << "fmreport: " << e.message() << Qt::endl;
        return ExitFileError;
    }
}

} // namespace fm
