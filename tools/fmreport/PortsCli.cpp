// ports and find: which serial ports there are, and on which one a register answers.
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"
#include "tools/fmreport/ConsoleSink.h"

#include "base/Settings.h"
#include "jobs/FindRegister.h"
#include "link/PortDiscovery.h"
#include "link/RegisterLink.h"

#include <QTextStream>
#include <memory>

namespace fm {

namespace {

// The search's progress on the error stream, so that the output is one line
// per port; Ctrl-C reaches it through the console sink.
class FindProgress : public ProgressSink
{
public:
    // Keeps references only, so the sink and the stream must outlive it; runFindCli builds it on
    // the stack from its context.
    FindProgress(ConsoleSink &console, QTextStream &err) : m_console(console), m_err(err) {}
    void show() override { m_console.show(); }
    void close() override { m_console.close(); }
    void showStatus(bool error, const QString &text) override
    {
        // Stage texts and errors both go to the error stream, the errors with a prefix; once the
        // console sink is closed they are dropped. Qt::endl also flushes, so each text shows at
        // once.
        if (m_console.progressState() != ProgressState::Closed)
            m_err << (error ? QStringLiteral("error: ") : QString()) << text << Qt::endl;
    }
    void setMargin(int total) override { m_console.setMargin(total); }
    void setProgress(int current) override { m_console.setProgress(current); }
    ProgressState progressState() const override { return m_console.progressState(); }
    void waitForAcknowledge() override { m_console.waitForAcknowledge(); }

private:
    ConsoleSink &m_console;
    QTextStream &m_err;
};

// ports and find both add the option here, so the default folder named in their help is the one
// their listers fall back to.
QCommandLineOption addByIdOption(CommandOptions &opts)
{
    return opts.add({QStringLiteral("by-id")},
                    QStringLiteral("Folder of stable port names (default %1).")
                        .arg(SystemPortLister::defaultByIdDir()),
                    QStringLiteral("DIR"));
}

// The COM entries of SYSTEM.CFG that open this port ("COM2"; "" for none),
// given the devices COM1..COM4 open, resolved.
QString comEntryFor(const DetectedPort &port, const QStringList &comDevices)
{
    // Both sides of the comparison go through resolvedDevice, here and in printPorts, because the
    // match is on the exact string.
    const QString device = resolvedDevice(port.device);
    QStringList entries;
    // n is the COM number and the list index is one less: a match at index 1 is COM2. The loop
    // goes on after a match, so a device opened by COM1 and COM3 gives "COM1, COM3".
    for (int n = 1; n <= comDevices.size(); ++n) {
        if (comDevices.at(n - 1) == device)
            entries << commNameFor(n);
    }
    return entries.join(QStringLiteral(", "));
}

} // namespace

// An empty list is a valid answer here and gives ExitOk, while runFindCli ends with ExitOpenFailed
// when it has no port to search.
int printPorts(const QList<DetectedPort> &ports, QTextStream &out)
{
    if (ports.isEmpty()) {
        out << "No serial ports found." << Qt::endl;
        return ExitOk;
    }
    // Pads the label to 15 columns so that the values line up: "COM entry:" has 10 characters and
    // gets 5 spaces. An empty value prints as "-".
    const auto field = [&out](const char *name, const QString &value) {
        out << "  " << QStringLiteral("%1").arg(QLatin1String(name), -15)
            << (value.isEmpty() ? QStringLiteral("-") : value) << "\n";
    };
    // The devices of the COM entries, looked up once for the whole listing.
    QStringList comDevices;
    // Appended in order from COM1, which comEntryFor relies on for its index. A port that only a
    // higher COM number opens shows "-".
    for (int n = 1; n <= 4; ++n)
        comDevices << resolvedDevice(portDeviceFor(commNameFor(n)));
    for (const DetectedPort &p : ports) {
        out << p.device << "\n";
        field("stable name:", p.stableName);
        field("description:", p.description);
        field("manufacturer:", p.manufacturer);
        field("serial number:", p.serialNumber);
        field("COM entry:", comEntryFor(p, comDevices));
    }
    out << ports.size() << (ports.size() == 1 ? " port" : " ports") << Qt::endl;
    return ExitOk;
}

int runPortsCli(CliContext &cx, const QStringList &args)
{
    CommandOptions opts(
        cx, QStringLiteral("ports"), QString(),
        QStringLiteral("Lists the serial ports: device, stable name, description, manufacturer,\n"
                       "serial number and the COM entry of SYSTEM.CFG that opens it."));
    const QCommandLineOption byId = addByIdOption(opts);
    if (!opts.parse(args))
        return opts.status();
    if (!opts.positional().isEmpty())
        return opts.usageError(QStringLiteral("takes no arguments"));
    SystemPortLister lister(opts.isSet(byId) ? opts.value(byId)
                                             : SystemPortLister::defaultByIdDir());
    return printPorts(lister.listPorts(), cx.out);
}

int runFindCli(CliContext &cx, const QStringList &args)
{
    CommandOptions opts(
        cx, QStringLiteral("find"), QString(),
        QStringLiteral("Looks for the register on every detected port (or the ones given) with\n"
                       "the connection test's exchange; one line per port. A port another\n"
                       "program holds is left alone. Exit 0 found, 1 none answered, 2 no port\n"
                       "could be opened."));
    const QCommandLineOption port =
        opts.add({QStringLiteral("port")},
                 QStringLiteral("A port to search, a device or rfc2217:// or tcp://HOST:PORT "
                                "(repeatable)."),
                 QStringLiteral("DEVICE"));
    const QCommandLineOption byId = addByIdOption(opts);
    const QCommandLineOption waitOpt = opts.add(
        {QStringLiteral("handshake-wait")},
        QStringLiteral("Wait for each handshake attempt (default 800)."), QStringLiteral("MS"));
    const QCommandLineOption intervalOpt = opts.add(
        {QStringLiteral("retry-interval")},
        QStringLiteral("Reply time-out of the information request."), QStringLiteral("MS"));
    const QCommandLineOption countOpt =
        opts.add({QStringLiteral("retry-count")}, QStringLiteral("Its further attempts."),
                 QStringLiteral("N"));
    if (!opts.parse(args))
        return opts.status();
    if (!opts.positional().isEmpty())
        return opts.usageError(QStringLiteral("takes no arguments; name ports with --port"));
    // Start values, the last two from the bus as it stands. The options are read into these locals
    // first, so a usage error returns with the bus unchanged.
    int handshakeWait = RegisterLink::kHandshakeWait;
    int retryInterval = cx.bus.retryInterval;
    int retryCount = cx.bus.retryCount;
    // The first value that fails its check ends the command. The upper bound of 30 keeps a given
    // count within the uint8_t it is cast to below.
    if (!opts.number(waitOpt, 1, 60000, &handshakeWait) ||
        !opts.number(intervalOpt, 1, 60000, &retryInterval) ||
        !opts.number(countOpt, 0, 30, &retryCount))
        return opts.status();

    // Ports named with --port replace the detection: the lister is then not built and --by-id has
    // no effect.
    QStringList devices = opts.values(port);
    if (devices.isEmpty()) {
        SystemPortLister lister(opts.isSet(byId) ? opts.value(byId)
                                                 : SystemPortLister::defaultByIdDir());
        for (const DetectedPort &p : lister.listPorts())
            devices << p.preferredName();
    }
    if (devices.isEmpty()) {
        cx.out << "No serial ports found: nothing to search." << Qt::endl;
        return ExitOpenFailed;
    }
    // The search is handed the bus, so its timing and line rate are set before it starts.
    cx.bus.handshakeWait = handshakeWait;
    cx.bus.retryInterval = retryInterval;
    cx.bus.retryCount = uint8_t(retryCount);
    cx.bus.setBaudIndex(uint8_t(cx.baudIndex));
    FindProgress progress(cx.sink, cx.err);
    const QList<PortProbe> probes = findRegisterOnPorts(cx.bus, progress, devices);
    int found = 0;
    int opened = 0;
    // The booleans add up as 0 or 1: three ports, two of them opened and one of those with the
    // register, give found 1 and opened 2.
    for (const PortProbe &p : probes) {
        cx.out << p.device << ": " << p.describe() << "\n";
        found += p.outcome == PortProbe::Found;
        opened += p.opened();
    }
    cx.out << findSummary(probes) << Qt::endl;
    // Checked after the printing, so an interrupted search still shows the probes it returned, and
    // before found, so it ends with ExitInterrupted even if a register had answered.
    if (cx.interrupted())
        return ExitInterrupted;
    if (found > 0)
        return ExitOk;
    // Two ports opened without an answer give ExitRegisterFailed; if none could be opened, the
    // status is ExitOpenFailed.
    return opened > 0 ? ExitRegisterFailed : ExitOpenFailed;
}

} // namespace fm
