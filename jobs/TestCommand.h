#pragma once

#include <QString>

namespace fm {

class ProgressSink;
class RegisterLink;

enum class TestOutcome {
    Passed,        // connected and disconnected; the sink was closed
    OpenFailed,    // the link showed its open-failure box; the sink was never shown
    ConnectFailed, // "Connect...Error" shown (unless the operator had closed the sink)
};

// The connection test: open commName at baudIndex, connectRegister(kRegisterNumber,
// false), disconnectRegister(kRegisterNumber, kDisconnectDone), close (which writes
// DEBUG.LOG). Stages go to the sink
// as the progress window shows them; after an error status it waits for the
// operator's acknowledgement before closing the port. The port is closed on
// every path that opened it.
TestOutcome runTestCommand(RegisterLink &bus, ProgressSink &sink, const QString &commName,
                           int baudIndex);

// The same with "COM" + portIndex and baudIndex from the settings in memory.
TestOutcome runTestCommand(RegisterLink &bus, ProgressSink &sink);

} // namespace fm
