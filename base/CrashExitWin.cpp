/*
 * Installs a process-wide filter for unhandled exceptions. When one arrives, the filter writes a
 * single line to standard error, naming the exception code, the address, the module with the
 * offset into it and the thread. It then terminates the process with that code.
 */
#include "base/CrashExit.h"

#include <qt_windows.h>

#include <cstdio>
#include <cstring>

namespace fm {

namespace {

// Only the pointer is kept, so the caller's string must stay valid until the process ends.
const char *g_program = "program";

// Runs on the crashing thread with the heap possibly broken: no allocation,
// a fixed buffer and the system's own calls only.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    const DWORD code = record->ExceptionCode;
    void *address = record->ExceptionAddress;
    char module[MAX_PATH] = "?";
    // Stays null when no module contains the address; the printed offset is then the whole
    // address.
    HMODULE base = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &base) &&
        GetModuleFileNameA(base, module, sizeof module) > 0) {
        // strlen(slash) counts the backslash, which makes room for the terminator: for "\a.exe" it
        // is 6, five characters plus the NUL.
        if (const char *slash = strrchr(module, '\\'))
            memmove(module, slash + 1, strlen(slash));
    }
    char line[MAX_PATH + 200];
    const int n = snprintf(line, sizeof line,
                           "%s: Unhandled exception 0x%08lX at %p (%s+0x%llx), thread %lu; "
                           "ended with that code\r\n",
                           g_program, static_cast<unsigned long>(code), address, module,
                           static_cast<unsigned long long>(static_cast<const char *>(address) -
                                                           reinterpret_cast<const char *>(base)),
                           static_cast<unsigned long>(GetCurrentThreadId()));
    DWORD written = 0;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (n > 0 && err && err != INVALID_HANDLE_VALUE)
        WriteFile(err, line, DWORD(n < int(sizeof line) ? n : int(sizeof line) - 1), &written,
                  nullptr);
    // An exception code of 0 becomes 1, so the status never looks like success.
    TerminateProcess(GetCurrentProcess(), code ? UINT(code) : 1U);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void installCrashExit(const char *programName)
{
    g_program = programName;
    SetUnhandledExceptionFilter(endOnCrash);
}

} // namespace fm
