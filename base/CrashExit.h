#pragma once

namespace fm {

// Makes a crash end the program with a status that is never 0, and say so on
// standard error with where it happened. On Windows an unhandled exception
// ends the process with the exception's code (0xC0000005 for an access
// violation); under Wine the debugger it starts could otherwise end it with
// status 0. POSIX systems end a crashed program by its signal already.
// Called once, first thing in main.
void installCrashExit(const char *programName);

} // namespace fm
