/*
 * Answers the console questions for Windows by going from the C stream to its file descriptor and,
 * for escapes, on to the console handle.
 */
#include "tools/fmreport/Console.h"

#include <io.h>
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace fm {

bool isConsole(std::FILE *stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

bool consoleTakesEscapes(std::FILE *stream)
{
    if (!isConsole(stream))
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false; // a terminal that is not a console (mintty): no telling
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    // The other mode bits are kept. A console that refuses the bit makes this call fail, which
    // gives false.
    return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace fm
