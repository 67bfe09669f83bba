#include "jobs/TestCommand.h"

#include "base/ProgressSink.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/Defs.h"
#include "link/RegisterLink.h"

namespace fm {

namespace {

// Closes the port on every way out of the command, exceptions included.
struct PortCloser
{
    RegisterLink &bus;
    ~PortCloser() { bus.setActive(false); }
};

TestOutcome failWith(ProgressSink &sink, const QString &stage)
{
    sink.showStatus(true, stage + QStringLiteral("...") + texts().errorText);
    sink.waitForAcknowledge();
    return TestOutcome::ConnectFailed;
}
} // namespace

TestOutcome runTestCommand(RegisterLink &bus, ProgressSink &sink, const QString &commName,
                           int baudIndex)
{
    bus.commName = commName;
    bus.setBaudIndex(uint8_t(baudIndex));
    try {
        bus.setActive(true);
    } catch (const PortOpenError &) {
        return TestOutcome::OpenFailed; // the link has shown its message
    }
    PortCloser closer{bus};

    sink.show();
    sink.showStatus(false, texts().connectText + QStringLiteral("..."));
    if (!bus.connectRegister(kRegisterNumber, false))
        return failWith(sink, texts().connectText);

    sink.showStatus(false, texts().disconnectText + QStringLiteral("..."));
    if (!bus.disconnectRegister(kRegisterNumber, kDisconnectDone)) {
        failWith(sink, texts().disconnectText);
        return TestOutcome::DisconnectFailed;
    }
    sink.close();
    return TestOutcome::Passed;
}

TestOutcome runTestCommand(RegisterLink &bus, ProgressSink &sink)
{
    return runTestCommand(bus, sink, commNameFor(settings().portIndex), settings().baudIndex);
}

} // namespace fm
