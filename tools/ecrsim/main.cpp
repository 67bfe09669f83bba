// ecrsim: a cash register on a pseudo-terminal, for trying the program and
// its tests without a register.

#include "base/AppInfo.h"
#include "tools/ecrsim/EcrSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <cstdio>
#include <pthread.h>

using namespace fm;

namespace {

// What the command line yields: the register's settings plus the two things main() handles itself.
// An empty link means that no symbolic link is made.
struct Parsed
{
    SimOptions options;
    QString link;
    bool verbose = false;
};

// Declares every option, in the order --help lists them. The reading below
// finds them by name.
void declareOptions(QCommandLineParser &p)
{
    p.setApplicationDescription(QStringLiteral(
        "Plays a cash register on a pseudo-terminal. Prints the device to open as the serial port\n"
        "(one line on standard output) and answers until interrupted (Ctrl-C).\n"
        "\n"
        "Fault selectors (SEL) for --nak, --busy-on, --bad-checksum, --wrong-header and --drop:\n"
        "  KIND[:PAGE][*TIMES]  KIND is handshake, info, status, report, page, disconnect, other "
        "or\n"
        "  any; PAGE picks one page; TIMES limits the fault to the first TIMES such requests.\n"
        "  Example: --bad-checksum page:3*2 spoils page 3 twice, then serves it well."));
    p.addHelpOption();
    // An option declared without a value name is a plain flag; with one, it takes an argument and
    // the parser reports an error when that is missing.
    auto opt = [&p](const QString &name, const QString &help, const QString &value = QString()) {
        p.addOption(QCommandLineOption(name, help, value));
    };
    opt("rate",
        "Line rate index of the register: 0=9600 (default), 1=19200, 2=38400, "
        "3=57600, 4=115200. A handshake is answered only at this rate.",
        "index");
    opt("any-rate", "Hear frames at any line rate.");
    opt("number", "Answer only handshakes for this register number (default: any).", "n");
    opt("link", "Make a symbolic link PATH to the device (replaces an old link).", "path");
    opt("model", "Model name in the register information (default \"QRV SIM-1\").", "name");
    opt("info-value", "Value at bytes 12-13 of the register information (default 480).", "n");
    opt("memory", "Fiscal memory closed (default) or open.", "closed|open");
    opt("zcount", "Number of daily closures in the memory (default 400, from 2 Jan 2013).", "n");
    opt("lines", "Every report has this many lines, whatever its range.", "n");
    opt("pages", "Every report has this many pages, whatever its range.", "n");
    opt("blank-summary-header", "Summary: lines 2 and 3 of the last page empty.");
    opt("refuse", "Refuse every report request.");
    opt("refuse-code", "Reply byte 0 of a refused report request (default 1).", "byte");
    opt("first-answer", "Answer the handshake first at attempt N of a session.", "n");
    opt("busy", "Answer 0x55 to every handshake.");
    opt("silent-disconnect", "Do not answer disconnect requests.");
    opt("silent", "Answer nothing at all.");
    opt("nak", "Answer 0x05 to the requests SEL selects (repeatable).", "sel");
    opt("busy-on", "Answer 0x55 to the requests SEL selects.", "sel");
    opt("bad-checksum", "Reply frames with a bad checksum to SEL.", "sel");
    opt("wrong-header", "Reply frames with a wrong command to SEL.", "sel");
    opt("drop", "No answer to SEL.", "sel");
    opt("noise-before", "Send N noise bytes before every reply.", "n");
    opt("byte-by-byte", "Send replies one byte at a time.");
    opt("byte-gap-us", "Gap between those bytes in microseconds (default 500).", "us");
    opt("think", "Wait MS milliseconds before every answer.", "ms");
    opt("pace", "Take the line time (bytes x 10 / rate) to hear requests and to send replies.");
    opt("seed", "Seed of the noisy-line faults (default 1).", "n");
    opt("bit-errors", "Chance per byte sent of one flipped bit.", "rate");
    opt("drop-rate", "Chance per byte sent of losing it.", "rate");
    opt("dup-rate", "Chance per byte sent of doubling it.", "rate");
    opt("noise-rate", "Chance per reply of a noise burst after it.", "rate");
    opt("late-rate", "Chance per reply of sending it --late-ms late.", "rate");
    opt("late-ms", "Delay of a late reply in milliseconds.", "ms");
    opt("nak-rate", "Chance per request of 0x05 instead of the answer.", "rate");
    opt("silent-after-page", "Go silent after serving page N, until the port closes.", "n");
    opt("faults-on-receive", "Apply bit errors, drops and doubles also to what the PC sends.");
    QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                               QStringLiteral("Log every request and answer on standard error."));
    p.addOption(verbose);
    // -v is --verbose here, so not Qt's version option.
    opt("version", "Show the program's version.");
}

// Reads option values into their places; the first bad value is the error,
// and later reads then leave their places alone.
class OptionReader
{
public:
    // Keeps a reference to the parser and the error pointer, so both must outlive the reader. The
    // pointer must not be null, since fail() writes through it unchecked.
    OptionReader(const QCommandLineParser &parser, QString *error)
        : m_parser(parser), m_error(error)
    {
    }

    // Stays false after the first failure. Callers may therefore run through all their reads and
    // ask once at the end.
    bool ok() const { return m_ok; }
    bool isSet(const char *name) const { return m_parser.isSet(QLatin1String(name)); }
    QString value(const char *name) const { return m_parser.value(QLatin1String(name)); }
    // Fails at once, over any earlier error.
    void fail(const QString &error)
    {
        *m_error = error;
        m_ok = false;
    }

    // Reads an optional whole number; both limits are allowed values. An absent option leaves
    // *dest alone, so the defaults in SimOptions stand.
    void number64(const char *name, int64_t min, int64_t max, int64_t *dest)
    {
        if (!m_ok || !isSet(name))
            return;
        bool good = false;
        // Base 0 lets the prefix choose the base: "0x10" is read as 16 and "010" as 8.
        const qlonglong v = value(name).toLongLong(&good, 0);
        if (!good || v < min || v > max) {
            fail(QStringLiteral("--%1: a number from %2 to %3 is expected")
                     .arg(QLatin1String(name))
                     .arg(min)
                     .arg(max));
            return;
        }
        *dest = v;
    }
    // Lets number64() serve the narrower fields by way of a 64-bit copy. The range given must fit
    // T, as the cast back does not check: 1 to 255 suits the uint8_t refuseCode. When the option
    // is absent or refused, v still holds the old value and the same number is written back.
    template <typename T> void integer(const char *name, int64_t min, int64_t max, T *dest)
    {
        int64_t v = int64_t(*dest);
        number64(name, min, max, &v);
        *dest = T(v);
    }
    // Reads an optional probability as a fraction, not a percentage: 0.01 means one in a hundred.
    void chance(const char *name, double *dest)
    {
        if (!m_ok || !isSet(name))
            return;
        bool good = false;
        const double v = value(name).toDouble(&good);
        if (!good || v < 0 || v > 1) {
            fail(QStringLiteral("--%1: a chance from 0 to 1 is expected").arg(QLatin1String(name)));
            return;
        }
        *dest = v;
    }
    // Adds one rule for each time the option was given, so "--nak info --nak page:3" appends two
    // rules. Rules are appended to what the list already holds, and those added before a bad
    // selector stay in it; the caller has to discard the options when ok() is false.
    void faultRules(const char *name, SimFault fault, QList<SimFaultRule> *rules)
    {
        if (!m_ok)
            return;
        for (const QString &text : m_parser.values(QLatin1String(name))) {
            SimFaultRule rule;
            rule.fault = fault;
            // parse() puts its bare reason into *m_error; fail() then replaces it with the same
            // reason behind the option's name, so the user sees which option was wrong.
            if (!SimSelector::parse(text, &rule.when, m_error)) {
                fail(QStringLiteral("--%1: %2").arg(QLatin1String(name), *m_error));
                return;
            }
            rules->append(rule);
        }
    }

private:
    const QCommandLineParser &m_parser;
    QString *m_error;
    bool m_ok = true;
};

// The register itself: its rate and number, its memory, how it answers.
// False at once for a bad --memory.
bool readRegisterOptions(OptionReader &r, SimOptions &o)
{
    // The limits match the table in SimOptions::lineRate(), which gives 0 for anything outside it.
    // A rate added there needs a wider range here.
    r.integer("rate", 0, 4, &o.rateIndex);
    // Flags are copied even after an earlier failure. That does no harm, because parseArguments()
    // then reports failure and main() exits without using the options.
    o.anyRate = r.isSet("any-rate");
    r.integer("number", 0, 99999999, &o.registerNumber);
    // The stored name is a byte array, not a QString, so the text goes through
    // FiscalMemory::greek() first. Without the option the default name stays.
    if (r.isSet("model"))
        o.modelName = FiscalMemory::greek(r.value("model"));
    r.integer("info-value", 0, 65535, &o.infoValue);
    if (r.isSet("memory")) {
        const QString m = r.value("memory");
        // The comparison is exact, so "Open" is refused. This check does not look at ok(): a bad
        // --memory replaces the message of an earlier bad number.
        if (m != QLatin1String("open") && m != QLatin1String("closed")) {
            r.fail(QStringLiteral("--memory: open or closed is expected"));
            return false;
        }
        o.memoryClosed = m == QLatin1String("closed");
    }
    r.integer("zcount", 0, 9999, &o.zCount);
    // Left out, both sizes stay at -1 and the report's range decides. A report may be set to 0
    // lines, while the page count starts at 1.
    r.integer("lines", 0, 100000000, &o.reportLines);
    r.integer("pages", 1, 100000000, &o.reportPages);
    o.blankSummaryHeader = r.isSet("blank-summary-header");
    // Giving a refusal code is enough to turn refusing on; --refuse alone keeps the default code
    // 1.
    o.refuseReports = r.isSet("refuse") || r.isSet("refuse-code");
    r.integer("refuse-code", 1, 255, &o.refuseCode);
    r.integer("first-answer", 1, 1000, &o.firstAnswerAttempt);
    o.busyHandshake = r.isSet("busy");
    o.silentDisconnect = r.isSet("silent-disconnect");
    o.silent = r.isSet("silent");
    return true;
}

// Chosen faults, delivery and the noisy line.
void readLineOptions(OptionReader &r, SimOptions &o)
{
    // The list is grouped by fault in the order of these calls, not in the order of the command
    // line: "--drop info --nak info" puts the Nak rule first. Reordering the calls changes the
    // order of the rules in o.faults.
    r.faultRules("nak", SimFault::Nak, &o.faults);
    r.faultRules("busy-on", SimFault::Busy, &o.faults);
    r.faultRules("bad-checksum", SimFault::BadChecksum, &o.faults);
    r.faultRules("wrong-header", SimFault::WrongHeader, &o.faults);
    r.faultRules("drop", SimFault::Drop, &o.faults);
    r.integer("noise-before", 0, 100000, &o.noiseBefore);
    o.byteByByte = r.isSet("byte-by-byte");
    // A gap of 0 is refused. The value is stored even without --byte-by-byte, as the two options
    // are read independently.
    r.integer("byte-gap-us", 1, 1000000, &o.byteGapUs);
    r.integer("think", 0, 3600000, &o.thinkMs);
    o.pace = r.isSet("pace");
    // number64() works on int64_t, so the unsigned seed passes through a signed copy. With the
    // lower limit at 0 and the upper at INT64_MAX, neither conversion changes the number.
    int64_t seedValue = int64_t(o.seed);
    r.number64("seed", 0, INT64_MAX, &seedValue);
    o.seed = uint64_t(seedValue);
    r.chance("bit-errors", &o.bitErrorRate);
    r.chance("drop-rate", &o.dropRate);
    r.chance("dup-rate", &o.duplicateRate);
    r.chance("noise-rate", &o.noiseRate);
    r.chance("late-rate", &o.lateRate);
    // The delay is separate from the chance: --late-rate without --late-ms leaves lateMs at its
    // default of 0.
    r.integer("late-ms", 0, 3600000, &o.lateMs);
    r.chance("nak-rate", &o.nakRate);
    r.integer("silent-after-page", 0, 100000000, &o.silentAfterPage);
    o.faultsOnReceive = r.isSet("faults-on-receive");
}

// Turns the argument list into *out, or returns false with the reason in *error. Syntax is checked
// first, then help and version, then stray arguments, then the values. *out may be partly filled
// on failure, so use it only after true.
bool parseArguments(const QStringList &args, Parsed *out, QString *error)
{
    QCommandLineParser p;
    declareOptions(p);
    // parse() only reports a problem, where process() would print it and exit by itself; this way
    // main() chooses the message and the exit status.
    if (!p.parse(args)) {
        *error = p.errorText();
        return false;
    }
    // addHelpOption() lists --help-all too; the simulator has no other options to show.
    if (p.isSet(QStringLiteral("help")) || p.isSet(QStringLiteral("help-all"))) {
        // Help comes before any value is checked, so "--rate 9 --help" still prints the text,
        // whereas an unknown option has already failed above.
        std::fputs(qPrintable(p.helpText()), stdout);
        std::exit(0);
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::printf("ecrsim %s\n", qPrintable(programVersion()));
        std::exit(0);
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return false;
    }

    // From here on the reader writes to the caller's error string, and the first failure stops the
    // later number, chance and fault reads.
    OptionReader reader(p, error);
    if (!readRegisterOptions(reader, out->options))
        return false;
    readLineOptions(reader, out->options);
    out->link = p.value(QStringLiteral("link"));
    out->verbose = p.isSet(QStringLiteral("verbose"));
    // Bad numbers, chances and selectors do not stop the reading above; they surface only here.
    return reader.ok();
}

} // namespace

// Runs the register until a stop signal arrives. The order is fixed: options, signal mask,
// simulator, then the wait. It returns 64 for a bad command line, 1 when the simulator cannot
// start and 0 after a stop signal.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ecrsim"));

    Parsed parsed;
    QString error;
    if (!parseArguments(QCoreApplication::arguments(), &parsed, &error)) {
        std::fprintf(stderr, "ecrsim: %s\nRun ecrsim --help for the options.\n", qPrintable(error));
        return 64; // EX_USAGE, as fmreport
    }

    // Signals are taken by sigwait below; the simulator's thread inherits the mask.
    sigset_t stopSignals;
    // The same set serves for blocking and for waiting. A signal that is blocked but not waited
    // for would be held back without ending the program.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    EcrSim sim(parsed.options);
    if (!parsed.link.isEmpty())
        sim.setLinkPath(parsed.link);
    if (parsed.verbose) {
        sim.setLogger([](const QString &line) {
            std::fprintf(stderr, "%s %s\n",
                         qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
                         qPrintable(line));
        });
    }
    // error is reused here; it is still empty, since parsing succeeded.
    if (!sim.start(&error)) {
        std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.devicePath()));
    // Standard output is buffered in blocks when it is a pipe. Without the flush, a script waiting
    // for the device name would not get it while the simulator runs.
    std::fflush(stdout);
    if (!parsed.link.isEmpty())
        std::fprintf(stderr, "ecrsim: %s -> %s\n", qPrintable(parsed.link),
                     qPrintable(sim.devicePath()));
    // Everything but the device name goes to standard error, so that a caller can take the whole
    // of standard output as the path.
    std::fprintf(stderr, "ecrsim: register at %d bit/s, model %s, fiscal memory %s; Ctrl-C ends\n",
                 SimOptions::lineRate(parsed.options.rateIndex),
                 parsed.options.modelName.constData(),
                 parsed.options.memoryClosed ? "closed" : "open");

    int sig = 0;
    // A signal that came after the mask was set is still pending, so an early Ctrl-C ends the wait
    // at once instead of getting lost.
    sigwait(&stopSignals, &sig);
    // The simulator is stopped before its counters are read, so the summary describes the finished
    // run.
    sim.stop();
    const SimStats s = sim.stats();
    std::fprintf(stderr,
                 "ecrsim: %d frames, %d handshakes (%d answered), %d report requests, %d pages, %d "
                 "disconnects\n",
                 s.framesReceived, s.handshakes, s.handshakesAnswered,
                 s.reportsAccepted + s.reportsRefused, s.pagesServed, s.disconnects);
    return 0;
}
