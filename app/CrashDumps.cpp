#include "app/CrashDumps.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#endif

namespace orvanel::app {

#if defined(_WIN32)

namespace {

// Windows Error Reporting writes its dump only when a crash reaches it: end the process first.
LONG WINAPI EndWithoutReport(EXCEPTION_POINTERS* /*exception*/) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void ForbidCrashDumps() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndWithoutReport);
}

#else

void ForbidCrashDumps() {
    // The hard limit too, so that nothing later in the process can raise it again.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
    // Not dumpable: no core file even where a pipe in core_pattern ignores the limit.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

#endif

}  // namespace orvanel::app
