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

struct Parsed
{
    SimOptions options;
    QString link;
    bool verbose = false;
};

bool parseArguments(const QStringList &args, Parsed *out, QString *error)
{
    QCommandLineParser p;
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
    auto opt = [&p](const QString &name, const QString &help, const QString &value = QString()) {
        QCommandLineOption o(name, help, value);
        p.addOption(o);
        return o;
    };
    const auto rate = opt("rate",
                          "Line rate index of the register: 0=9600 (default), 1=19200, 2=38400, "
                          "3=57600, 4=115200. A handshake is answered only at this rate.",
                          "index");
    const auto anyRate = opt("any-rate", "Hear frames at any line rate.");
    const auto number =
        opt("number", "Answer only handshakes for this register number (default: any).", "n");
    const auto link =
        opt("link", "Make a symbolic link PATH to the device (replaces an old link).", "path");
    const auto model =
        opt("model", "Model name in the register information (default \"QRV SIM-1\").", "name");
    const auto infoValue =
        opt("info-value", "Value at bytes 12-13 of the register information (default 480).", "n");
    const auto memory = opt("memory", "Fiscal memory closed (default) or open.", "closed|open");
    const auto zcount = opt(
        "zcount", "Number of daily closures in the memory (default 400, from 2 Jan 2013).", "n");
    const auto lines = opt("lines", "Every report has this many lines, whatever its range.", "n");
    const auto pages = opt("pages", "Every report has this many pages, whatever its range.", "n");
    const auto blankHeader =
        opt("blank-summary-header", "Summary: lines 2 and 3 of the last page empty.");
    const auto refuse = opt("refuse", "Refuse every report request.");
    const auto refuseCode =
        opt("refuse-code", "Reply byte 0 of a refused report request (default 1).", "byte");
    const auto firstAnswer =
        opt("first-answer", "Answer the handshake first at attempt N of a session.", "n");
    const auto busy = opt("busy", "Answer 0x55 to every handshake.");
    const auto silentDisconnect = opt("silent-disconnect", "Do not answer disconnect requests.");
    const auto silent = opt("silent", "Answer nothing at all.");
    const auto nak = opt("nak", "Answer 0x05 to the requests SEL selects (repeatable).", "sel");
    const auto busyOn = opt("busy-on", "Answer 0x55 to the requests SEL selects.", "sel");
    const auto badChecksum = opt("bad-checksum", "Reply frames with a bad checksum to SEL.", "sel");
    const auto wrongHeader =
        opt("wrong-header", "Reply frames with a wrong command to SEL.", "sel");
    const auto drop = opt("drop", "No answer to SEL.", "sel");
    const auto noiseBefore = opt("noise-before", "Send N noise bytes before every reply.", "n");
    const auto byteByByte = opt("byte-by-byte", "Send replies one byte at a time.");
    const auto byteGap =
        opt("byte-gap-us", "Gap between those bytes in microseconds (default 500).", "us");
    const auto think = opt("think", "Wait MS milliseconds before every answer.", "ms");
    const auto pace =
        opt("pace", "Take the line time (bytes x 10 / rate) to hear requests and to send replies.");
    const auto seed = opt("seed", "Seed of the noisy-line faults (default 1).", "n");
    const auto bitErrors = opt("bit-errors", "Chance per byte sent of one flipped bit.", "rate");
    const auto dropRate = opt("drop-rate", "Chance per byte sent of losing it.", "rate");
    const auto dupRate = opt("dup-rate", "Chance per byte sent of doubling it.", "rate");
    const auto noiseRate = opt("noise-rate", "Chance per reply of a noise burst after it.", "rate");
    const auto lateRate =
        opt("late-rate", "Chance per reply of sending it --late-ms late.", "rate");
    const auto lateMs = opt("late-ms", "Delay of a late reply in milliseconds.", "ms");
    const auto nakRate =
        opt("nak-rate", "Chance per request of 0x05 instead of the answer.", "rate");
    const auto silentAfter =
        opt("silent-after-page", "Go silent after serving page N, until the port closes.", "n");
    const auto rxFaults =
        opt("faults-on-receive", "Apply bit errors, drops and doubles also to what the PC sends.");
    QCommandLineOption verbose({QStringLiteral("v"), QStringLiteral("verbose")},
                               QStringLiteral("Log every request and answer on standard error."));
    p.addOption(verbose);
    // -v is --verbose here, so not Qt's version option.
    const auto version = opt("version", "Show the program's version.");

    if (!p.parse(args)) {
        *error = p.errorText();
        return false;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(p.helpText()), stdout);
        std::exit(0);
    }
    if (p.isSet(version)) {
        std::printf("ecrsim %s\n", qPrintable(programVersion()));
        std::exit(0);
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return false;
    }

    SimOptions &o = out->options;
    bool ok = true;
    auto number64 = [&](const QCommandLineOption &option, int64_t min, int64_t max, int64_t *dest) {
        if (!ok || !p.isSet(option))
            return;
        bool good = false;
        const qlonglong v = p.value(option).toLongLong(&good, 0);
        if (!good || v < min || v > max) {
            *error = QStringLiteral("--%1: a number from %2 to %3 is expected")
                         .arg(option.names().first())
                         .arg(min)
                         .arg(max);
            ok = false;
            return;
        }
        *dest = v;
    };
    auto integer = [&](const QCommandLineOption &option, int64_t min, int64_t max, auto *dest) {
        int64_t v = int64_t(*dest);
        number64(option, min, max, &v);
        *dest = std::remove_pointer_t<decltype(dest)>(v);
    };
    auto chance = [&](const QCommandLineOption &option, double *dest) {
        if (!ok || !p.isSet(option))
            return;
        bool good = false;
        const double v = p.value(option).toDouble(&good);
        if (!good || v < 0 || v > 1) {
            *error = QStringLiteral("--%1: a chance from 0 to 1 is expected")
                         .arg(option.names().first());
            ok = false;
            return;
        }
        *dest = v;
    };
    auto rules = [&](const QCommandLineOption &option, SimFault fault) {
        if (!ok)
            return;
        for (const QString &text : p.values(option)) {
            SimFaultRule rule;
            rule.fault = fault;
            if (!SimSelector::parse(text, &rule.when, error)) {
                *error = QStringLiteral("--%1: %2").arg(option.names().first(), *error);
                ok = false;
                return;
            }
            o.faults.append(rule);
        }
    };

    integer(rate, 0, 4, &o.rateIndex);
    o.anyRate = p.isSet(anyRate);
    integer(number, 0, 99999999, &o.registerNumber);
    if (p.isSet(model))
        o.modelName = FiscalMemory::greek(p.value(model));
    integer(infoValue, 0, 65535, &o.infoValue);
    if (p.isSet(memory)) {
        const QString m = p.value(memory);
        if (m != QLatin1String("open") && m != QLatin1String("closed")) {
            *error = QStringLiteral("--memory: open or closed is expected");
            return false;
        }
        o.memoryClosed = m == QLatin1String("closed");
    }
    integer(zcount, 0, 9999, &o.zCount);
    integer(lines, 0, 100000000, &o.reportLines);
    integer(pages, 1, 100000000, &o.reportPages);
    o.blankSummaryHeader = p.isSet(blankHeader);
    o.refuseReports = p.isSet(refuse) || p.isSet(refuseCode);
    integer(refuseCode, 1, 255, &o.refuseCode);
    integer(firstAnswer, 1, 1000, &o.firstAnswerAttempt);
    o.busyHandshake = p.isSet(busy);
    o.silentDisconnect = p.isSet(silentDisconnect);
    o.silent = p.isSet(silent);
    rules(nak, SimFault::Nak);
    rules(busyOn, SimFault::Busy);
    rules(badChecksum, SimFault::BadChecksum);
    rules(wrongHeader, SimFault::WrongHeader);
    rules(drop, SimFault::Drop);
    integer(noiseBefore, 0, 100000, &o.noiseBefore);
    o.byteByByte = p.isSet(byteByByte);
    integer(byteGap, 1, 1000000, &o.byteGapUs);
    integer(think, 0, 3600000, &o.thinkMs);
    o.pace = p.isSet(pace);
    int64_t seedValue = int64_t(o.seed);
    number64(seed, 0, INT64_MAX, &seedValue);
    o.seed = uint64_t(seedValue);
    chance(bitErrors, &o.bitErrorRate);
    chance(dropRate, &o.dropRate);
    chance(dupRate, &o.duplicateRate);
    chance(noiseRate, &o.noiseRate);
    chance(lateRate, &o.lateRate);
    integer(lateMs, 0, 3600000, &o.lateMs);
    chance(nakRate, &o.nakRate);
    integer(silentAfter, 0, 100000000, &o.silentAfterPage);
    o.faultsOnReceive = p.isSet(rxFaults);
    out->link = p.value(link);
    out->verbose = p.isSet(verbose);
    return ok;
}

} // namespace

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
    if (!sim.start(&error)) {
        std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.devicePath()));
    std::fflush(stdout);
    if (!parsed.link.isEmpty())
        std::fprintf(stderr, "ecrsim: %s -> %s\n", qPrintable(parsed.link),
                     qPrintable(sim.devicePath()));
    std::fprintf(stderr, "ecrsim: register at %d bit/s, model %s, fiscal memory %s; Ctrl-C ends\n",
                 SimOptions::lineRate(parsed.options.rateIndex),
                 parsed.options.modelName.constData(),
                 parsed.options.memoryClosed ? "closed" : "open");

    int sig = 0;
    sigwait(&stopSignals, &sig);
    sim.stop();
    const SimStats s = sim.stats();
    std::fprintf(stderr,
                 "ecrsim: %d frames, %d handshakes (%d answered), %d report requests, %d pages, %d "
                 "disconnects\n",
                 s.framesReceived, s.handshakes, s.handshakesAnswered,
                 s.reportsAccepted + s.reportsRefused, s.pagesServed, s.disconnects);
    return 0;
}
