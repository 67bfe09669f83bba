#pragma once

#include <cstdio>

namespace fm {

// What the console on one of the standard streams can do, each system in its
// own file (ConsolePosix.cpp, ConsoleWin.cpp).

// The stream is a terminal (or console window), not a file or a pipe.
bool isConsole(std::FILE *stream);

// The console takes the erase-to-end-of-line escape (ESC [ K). On Windows
// this turns the console's VT processing on for the stream; a console that
// cannot have it (before Windows 10) answers false, and the caller writes
// no escape codes.
bool consoleTakesEscapes(std::FILE *stream);

} // namespace fm
