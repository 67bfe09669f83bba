#pragma once

#include <QString>

namespace fm {

class ProgressSink;
class TVaskIBusComm;

enum class TestOutcome {
    Passed,           // connected and disconnected; the sink was closed
    OpenFailed,       // the link showed its open-failure box; the sink was never shown
    ConnectFailed,    // "Connect...Error" shown (unless the operator had closed the sink)
    DisconnectFailed, // "Disconnect...Error" shown
};

// The connection test: open commName at baudIndex, Connect(kRegisterNumber,
// false), Disconnect(kRegisterNumber, kDisconnectDone), close (which writes
// DEBUG.LOG). Stages go to the sink
// as the progress window shows them; after an error status it waits for the
// operator's acknowledgement before closing the port. The port is closed on
// every path that opened it.
TestOutcome RunTestCommand(TVaskIBusComm &bus, ProgressSink &sink, const QString &commName,
                           int baudIndex);

// The same with "COM" + PortIndex and BaudIndex from the settings in memory.
TestOutcome RunTestCommand(TVaskIBusComm &bus, ProgressSink &sink);

} // namespace fm
