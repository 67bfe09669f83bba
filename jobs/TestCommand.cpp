/*
 * Tries the link to the register once, from opening the port to disconnecting, and returns how far
 * it got as a TestOutcome. The short overload takes the port and baud rate from the settings and
 * hands over to the full one. The connect and disconnect stages are announced on the sink before
 * their calls.
 */
#include "jobs/TestCommand.h"

#include "base/ProgressSink.h"
#include "base/Settings.h"
#include "base/Texts.h"
#include "jobs/PortCloser.h"
#include "link/Defs.h"
#include "link/NetPortName.h"
#include "link/RegisterLink.h"

namespace fm {

namespace {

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
    // A network port may take seconds to answer: the operator sees the wait
    // and can cancel it.
    const NetPortName network = parseNetPortName(portDeviceFor(commName));
    if (network.isValid()) {
        sink.show();
        sink.showStatus(false,
                        formatText(texts().linkTexts[LinkText::Connecting], {network.hostPort()}));
    }
    try {
        bus.setActive(true);
    } catch (const PortOpenError &) {
        // Only a network port has shown the sink by now; any other shows it after the open.
        if (network.isValid())
            sink.close();
        return TestOutcome::OpenFailed; // the link has shown its message
    }
    // Built only after the open succeeded; when the connect fails, it closes the port after
    // failWith has returned.
    const PortCloser closer(bus);

    if (!network.isValid())
        sink.show();
    sink.showStatus(false, texts().connectText + QStringLiteral("..."));
    if (!bus.connectRegister(kRegisterNumber, false))
        return failWith(sink, texts().connectText);

    sink.showStatus(false, texts().disconnectText + QStringLiteral("..."));
    bus.disconnectRegister(kRegisterNumber, kDisconnectDone);
    sink.close();
    return TestOutcome::Passed;
}

TestOutcome runTestCommand(RegisterLink &bus, ProgressSink &sink)
{
    return runTestCommand(bus, sink, commNameFor(settings().portIndex), settings().baudIndex);
}

} // namespace fm
