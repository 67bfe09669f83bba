/*
 * Builds the program's help text, for POSIX systems or for Windows. One frame of fixed text is
 * shared, and the passages that differ come from a table of words picked by the argument, so
 * either help can be built on either system. Passages with hand-set line breaks are appended as
 * they stand; running text goes through a word wrapper that sets its own breaks. The command list
 * comes from cliCommands(), so a command added there shows up here by itself.
 */
#include "tools/fmreport/Cli.h"

#include <QStringList>

namespace fm {

namespace {

// Words of TEXT in lines of at most width columns, each after indent spaces
// but the first, which follows what the caller wrote already. A number stays
// on the line of the word after it ("8 detail/summary:"), so that no line
// starts with a status's meaning cut from its number.
QString wrapped(const QString &text, int indent, int width)
{
    // simplified() turns line breaks and runs of spaces into single spaces, so breaks inside the
    // system words passed in here do not survive.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList units;
    for (int i = 0; i < words.size(); ++i) {
        bool number = false;
        words[i].toInt(&number);
        // Joins the number and the next word into one unit that cannot be split, then skips that
        // word. "8," with its comma is not a number to toInt, and a number at the very end stays
        // alone.
        if (number && i + 1 < words.size()) {
            units << words[i] + QLatin1Char(' ') + words[i + 1];
            ++i;
        } else {
            units << words[i];
        }
    }
    QString out;
    // The caller's text is taken to end at column indent, so the first line gets no spaces of its
    // own.
    int column = indent;
    for (const QString &unit : std::as_const(units)) {
        // The 1 is the space before the unit. With width 20 and column 15, a unit of 4 still fits
        // (15 + 1 + 4 = 20) and one of 5 moves to the next line. The first test keeps a unit wider
        // than the whole line from causing an empty line; it runs over the width instead.
        if (column > indent && column + 1 + unit.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        }
        if (column > indent) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += unit;
        column += int(unit.size());
    }
    // The result ends in exactly one line break, so a caller that wants an empty line after it
    // adds another.
    return out + QLatin1Char('\n');
}

// What differs between the systems: where the files are, what a port is
// called, what ends the program, what opening a port needs.
struct SystemWords
{
    // The tables below fill these fields by position, and all are plain strings, so a swapped pair
    // would compile and print in the wrong place. archiveDrive and exitHangUp are parts of
    // sentences that usageText completes and wraps; the other four are printed with their own line
    // breaks.
    const char *dirOption;
    const char *portOption;
    const char *cancelling;
    const char *archiveDrive;
    const char *exitHangUp;
    const char *portRights;
};

// The option texts start their descriptions at column 19, the same column the shared text and the
// command summaries use.
const SystemWords kPosixWords = {
    "  --dir DIR        Program directory: SYSTEM.CFG, DEBUG.LOG, data/ and\n"
    "                   Report/ are here. Default: the folder of the program when\n"
    "                   it may write there; otherwise, as for the desktop program,\n"
    "                   SYSTEM.CFG in ~/.config/fmreader, data/ and Report/ in\n"
    "                   ~/.local/share/fmreader and DEBUG.LOG in\n"
    "                   ~/.local/state/fmreader (or the XDG_CONFIG_HOME,\n"
    "                   XDG_DATA_HOME and XDG_STATE_HOME folders).\n",
    "  --port PORT      Serial port: a device path (/dev/ttyUSB0, or the device\n"
    "                   that ecrsim prints) or COMn, which maps to a device\n"
    "                   through [Ports] in SYSTEM.CFG (by default COM1 is\n"
    "                   /dev/ttyS0, COM2 /dev/ttyS1 ...).\n",
    "Ctrl-C (or SIGTERM, or SIGHUP when the terminal closes) cancels the wait like\n"
    "the progress window's Cancel; the register is still told goodbye, the port\n"
    "closed and DEBUG.LOG written.\n",
    "archive records onto the drive given with --drive (an optical drive such as\n"
    "/dev/sr0, or an image file as in [Burner] DriveN= of SYSTEM.CFG, e.g.\n"
    "stdio:/srv/fm.iso), else the first drive the burn window would offer;",
    "129 cancelled by SIGHUP, 130 cancelled with Ctrl-C or SIGTERM.",
    "\n"
    "Opening a serial device needs the right to it: on Debian, a member of the\n"
    "group dialout (sudo adduser $USER dialout, then log in again).\n",
};

// Backslashes are doubled for C++ only; the help shows "data\" and "Report\".
const SystemWords kWindowsWords = {
    "  --dir DIR        Program directory: SYSTEM.CFG, DEBUG.LOG, data\\ and\n"
    "                   Report\\ are here. Default: the folder of the program when\n"
    "                   it may write there (a copy run from its own folder);\n"
    "                   otherwise, and always for an installed copy, as for the\n"
    "                   desktop program, %LOCALAPPDATA%\\fmreader.\n",
    "  --port PORT      Serial port: COMn (COM1, COM3, ...; fmreport ports lists\n"
    "                   them), or another name through [Ports] COMn= in\n"
    "                   SYSTEM.CFG.\n",
    "Ctrl-C or Ctrl-Break (or closing the console window) cancels the wait like\n"
    "the progress window's Cancel; the register is still told goodbye, the port\n"
    "closed and DEBUG.LOG written.\n",
    "archive records onto the drive given with --drive (an image file as in\n"
    "[Burner] DriveN= of SYSTEM.CFG, e.g. stdio:C:\\Archive\\fm.iso), else the\n"
    "first drive the burn window would offer;",
    "129 cancelled by closing the console, 130 cancelled with Ctrl-C.",
    "\n"
    "A port another program holds cannot be opened; Device Manager lists the\n"
    "computer's ports under \"Ports (COM & LPT)\".\n",
};

} // namespace

// The strings are read as Latin-1, one character per byte, so text added to the tables should stay
// plain ASCII.
QString usageText(HelpSystem system)
{
    const SystemWords &w = system == HelpSystem::Windows ? kWindowsWords : kPosixWords;
    QString text = QStringLiteral(
        "Usage: fmreport [--dir DIR] [--port DEVICE|COMn] [--baud INDEX] [--read-only]\n"
        "                COMMAND [OPTIONS] [ARGS]\n"
        "\n"
        "Talks to the cash register the way the desktop program does, from the\n"
        "command line.\n"
        "\n"
        "Options:\n");
    text += QLatin1String(w.dirOption);
    text += QLatin1String(w.portOption);
    // Continues the --port entry, whose first lines came from the system's words, so it must
    // directly follow them.
    text += QStringLiteral(
        "                   Or a register behind a serial device server:\n"
        "                   rfc2217://HOST:PORT (RFC 2217, the line set from here) or\n"
        "                   tcp://HOST:PORT (raw TCP, the server's fixed line; --baud\n"
        "                   must name its rate). HOST may be [IPv6].\n"
        "                   Default: \"COM\" + [Comm] Port of SYSTEM.CFG.\n");
    text += QStringLiteral(
        "  --baud INDEX     Line rate index: 0=9600 1=19200 2=38400 3=57600 4=115200.\n"
        "                   Default: [Comm] BaudRate of SYSTEM.CFG.\n"
        "  --read-only      ReadOnly Mode: reports only from a register whose fiscal\n"
        "                   memory is closed.\n"
        "  -h, --help       Show this text.\n"
        "  --version        Show the program's version.\n"
        "\n"
        "Commands (fmreport COMMAND --help shows a command's own options):\n");
    for (const CliCommand &c : cliCommands()) {
        const QString head =
            c.arguments.isEmpty() ? c.name : c.name + QLatin1Char(' ') + c.arguments;
        // A long head takes a line of its own, the summary the next.
        text += head.size() <= 16 ? QStringLiteral("  %1 ").arg(head, -16)
                                  : QStringLiteral("  %1\n%2").arg(head, QString(19, ' '));
        // The report folder as the system writes a path.
        const QString summary =
            system == HelpSystem::Windows
                ? QString(c.summary).replace(QLatin1String("Report/"), QLatin1String("Report\\"))
                : c.summary;
        text += wrapped(summary, 19, kHelpWidth);
    }
    text += QStringLiteral(
        "\n"
        "Each command prints the stages the progress window shows (Connect...,\n"
        "Disconnect...) and, on failure, the error stage (Connect...Error) on the\n"
        "error stream. Closing the port writes the link trace DEBUG.LOG (see --dir).\n");
    text += QLatin1String(w.cancelling);
    text += QLatin1String("\n");
    // The system's part ends in a semicolon and the shared part goes on with the sentence; they
    // are joined before wrapping so that the lines fill evenly across the seam.
    text += wrapped(QLatin1String(w.archiveDrive) +
                        QStringLiteral(" the files go into one new session on top of the "
                                       "last, which is then read back and compared file by "
                                       "file. archive --list prints the sessions and the "
                                       "files of the last one."),
                    0, kHelpWidth);
    text += QLatin1String("\n");
    // The numbers are written out by hand, so a changed or added exit status has to be changed
    // here too. The hang-up words end the list with a full stop, and the sentence on archive
    // follows them.
    text += wrapped(
        QStringLiteral(
            "Exit status: 0 done, 1 the register did not answer as it should, 2 the port "
            "could not be opened, 3 a file error, 4 the report was saved but the report list "
            "could not be written, 5 archive: no usable drive, 6 archive: the recording failed "
            "or does not fit, 7 archive: recorded but the read-back differs, 8 detail/summary: "
            "a report of that file name exists (give --replace), 64 wrong usage, ") +
            QLatin1String(w.exitHangUp) +
            QStringLiteral(" archive exits 0 only for a session written and verified "
                           "(--no-verify: written)."),
        0, kHelpWidth);
    // Begins with its own line break, which leaves an empty line after the wrapped paragraph.
    text += QLatin1String(w.portRights);
    return text;
}

// Help for the system the program was built for; only this choice depends on the build.
QString usageText()
{
#ifdef Q_OS_WIN
    return usageText(HelpSystem::Windows);
#else
    return usageText(HelpSystem::Posix);
#endif
}

} // namespace fm
