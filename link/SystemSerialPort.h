#pragma once

#include "link/SerialPort.h"

namespace fm {

// The serial port of the system the program runs on: QSerialPort on Linux,
// Win32 overlapped I/O on Windows (see WinSerialPort.h for why); a name
// rfc2217://HOST:PORT or tcp://HOST:PORT opens a NetworkSerialPort instead.
SerialPort *newSystemSerialPort(QObject *parent = nullptr);

} // namespace fm
