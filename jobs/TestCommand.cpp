#include "jobs/TestCommand.h"

#include "base/ProgressSink.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "link/Defs.h"
#include "link/VaskIBus.h"

namespace fm {

namespace {

// Closes the port on every way out of the command, exceptions included.
struct PortCloser
{
    TVaskIBusComm &bus;
    ~PortCloser() { bus.SetActive(false); }
};

TestOutcome failWith(ProgressSink &sink, const QString &stage)
{
    sink.ShowStatus(true, stage + QStringLiteral("...") + texts().sERROR);
    sink.waitForAcknowledge();
    return TestOutcome::ConnectFailed;
}
} // namespace

TestOutcome RunTestCommand(TVaskIBusComm &bus, ProgressSink &sink, const QString &commName,
                           int baudIndex)
{
    bus.CommName = commName;
    bus.SetBaudRate(uint8_t(baudIndex));
    try {
        bus.SetActive(true);
    } catch (const PortOpenError &) {
        return TestOutcome::OpenFailed; // the link has shown its message
    }
    PortCloser closer{bus};

    sink.show();
    sink.ShowStatus(false, texts().sConnect + QStringLiteral("..."));
    if (!bus.Connect(kRegisterNumber, false))
        return failWith(sink, texts().sConnect);

    sink.ShowStatus(false, texts().sDisconnect + QStringLiteral("..."));
    if (!bus.Disconnect(kRegisterNumber, kDisconnectDone)) {
        failWith(sink, texts().sDisconnect);
        return TestOutcome::DisconnectFailed;
    }
    sink.close();
    return TestOutcome::Passed;
}

TestOutcome RunTestCommand(TVaskIBusComm &bus, ProgressSink &sink)
{
    return RunTestCommand(bus, sink, commNameFor(settings().PortIndex), settings().BaudIndex);
}

} // namespace fm
