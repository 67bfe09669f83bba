// ports and find: which serial ports there are, and on which one a register answers.
#include "tools/fmreport/Cli.h"
#include "tools/fmreport/CliCommands.h"
#include "tools/fmreport/ConsoleSink.h"

#include "base/Settings.h"
#include "jobs/FindRegister.h"
#include "link/PortDiscovery.h"
#include "link/VaskIBus.h"

#include <QTextStream>
#include <memory>

namespace fm {

namespace {

// The search's progress on the error stream, so that the output is one line
// per port; Ctrl-C reaches it through the console sink.
class FindProgress : public ProgressSink
{
public:
    FindProgress(ConsoleSink &console, QTextStream &err) : m_console(console), m_err(err) {}
    void show() override { m_console.show(); }
    void close() override { m_console.close(); }
    void ShowStatus(bool error, const QString &text) override
    {
        if (m_console.progressState() != 2)
            m_err << (error ? QStringLiteral("error: ") : QString()) << text << Qt::endl;
    }
    void setMargin(int total) override { m_console.setMargin(total); }
    void setProgress(int current) override { m_console.setProgress(current); }
    int progressState() const override { return m_console.progressState(); }
    void waitForAcknowledge() override { m_console.waitForAcknowledge(); }

private:
    ConsoleSink &m_console;
    QTextStream &m_err;
};

// "--by-id DIR": where the stable names are looked up (tests point it elsewhere).
std::unique_ptr<SystemPortLister> listerFrom(QStringList &args, QTextStream &err, bool *ok)
{
    QString byId = SystemPortLister::defaultByIdDir();
    const int at = int(args.indexOf(QStringLiteral("--by-id")));
    *ok = true;
    if (at >= 0) {
        if (at + 1 >= args.size()) {
            err << "fmreport: --by-id takes a folder" << Qt::endl;
            *ok = false;
        } else {
            byId = args.at(at + 1);
            args.remove(at, 2);
        }
    }
    return std::make_unique<SystemPortLister>(byId);
}

bool takeNumber(QStringList &args, const QString &option, int min, int max, int *value,
                QTextStream &err)
{
    const int at = int(args.indexOf(option));
    if (at < 0)
        return true;
    bool ok = false;
    const int v = at + 1 < args.size() ? args.at(at + 1).toInt(&ok) : 0;
    if (!ok || v < min || v > max) {
        err << "fmreport: " << option << " takes a number " << min << ".." << max << Qt::endl;
        return false;
    }
    *value = v;
    args.remove(at, 2);
    return true;
}
} // namespace

QString comEntryFor(const DetectedPort &port)
{
    const QString device = resolvedDevice(port.device);
    QStringList entries;
    for (int n = 1; n <= 4; ++n) {
        const QString mapped = portDeviceFor(commNameFor(n));
        if (resolvedDevice(mapped) == device)
            entries << commNameFor(n);
    }
    return entries.join(QStringLiteral(", "));
}

int printPorts(const QList<DetectedPort> &ports, QTextStream &out)
{
    if (ports.isEmpty()) {
        out << "No serial ports found." << Qt::endl;
        return ExitOk;
    }
    const auto field = [&out](const char *name, const QString &value) {
        out << "  " << QStringLiteral("%1").arg(QLatin1String(name), -15)
            << (value.isEmpty() ? QStringLiteral("-") : value) << "\n";
    };
    for (const DetectedPort &p : ports) {
        out << p.device << "\n";
        field("stable name:", p.stableName);
        field("description:", p.description);
        field("manufacturer:", p.manufacturer);
        field("serial number:", p.serialNumber);
        field("COM entry:", comEntryFor(p));
    }
    out << ports.size() << (ports.size() == 1 ? " port" : " ports") << Qt::endl;
    return ExitOk;
}

int runPortsCli(CliContext &cx, const QStringList &arguments)
{
    QStringList args = arguments;
    bool ok = false;
    auto lister = listerFrom(args, cx.err, &ok);
    if (!ok || !args.isEmpty()) {
        if (ok)
            cx.err << "fmreport: ports takes only --by-id DIR" << Qt::endl;
        return ExitUsage;
    }
    return printPorts(lister->listPorts(), cx.out);
}

int runFindCli(CliContext &cx, const QStringList &arguments)
{
    QStringList args = arguments;
    bool ok = false;
    auto lister = listerFrom(args, cx.err, &ok);
    int handshakeWait = TVaskIBusComm::kHandshakeWait;
    int retryInterval = cx.bus.RetryInterval;
    int retryCount = cx.bus.RetryCount;
    if (!ok ||
        !takeNumber(args, QStringLiteral("--handshake-wait"), 1, 60000, &handshakeWait, cx.err) ||
        !takeNumber(args, QStringLiteral("--retry-interval"), 1, 60000, &retryInterval, cx.err) ||
        !takeNumber(args, QStringLiteral("--retry-count"), 0, 30, &retryCount, cx.err))
        return ExitUsage;
    QStringList devices;
    while (!args.isEmpty()) {
        if (args.first() != QLatin1String("--port") || args.size() < 2) {
            cx.err << "fmreport: find takes [--port DEVICE ...] [--by-id DIR] [--handshake-wait MS]"
                      " [--retry-interval MS] [--retry-count N], not "
                   << args.first() << Qt::endl;
            return ExitUsage;
        }
        devices << args.at(1);
        args.remove(0, 2);
    }
    if (devices.isEmpty()) {
        for (const DetectedPort &p : lister->listPorts())
            devices << p.preferredName();
    }
    if (devices.isEmpty()) {
        cx.out << "No serial ports found: nothing to search." << Qt::endl;
        return ExitOpenFailed;
    }

    cx.bus.HandshakeWait = handshakeWait;
    cx.bus.RetryInterval = retryInterval;
    cx.bus.RetryCount = uint8_t(retryCount);
    cx.bus.SetBaudRate(uint8_t(cx.baudIndex));
    FindProgress progress(cx.sink, cx.err);
    const QList<PortProbe> probes = FindRegister(cx.bus, progress, devices);
    int found = 0;
    int opened = 0;
    for (const PortProbe &p : probes) {
        cx.out << p.device << ": " << p.describe() << "\n";
        found += p.outcome == PortProbe::Found;
        opened += p.opened();
    }
    cx.out << findSummary(probes) << Qt::endl;
    if (cx.interrupted())
        return ExitInterrupted;
    if (found > 0)
        return ExitOk;
    return opened > 0 ? ExitRegisterFailed : ExitOpenFailed;
}

} // namespace fm
