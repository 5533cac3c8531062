#pragma once
// Catches the signals of a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP, SIGSYS), hands them to a filter once, and then lets the signal take
// its default course, so that the process still ends by it and the system
// keeps its core file. The handler runs on an alternate stack of the
// installing thread, so that a stack overflow there is caught too.

#include <signal.h>

namespace QLPLATFORM {

class CrashSignals {
public:
    // What the system tells of a caught signal.
    using SignalInfo = siginfo_t;

    // Called once, on the crashing thread, inside the signal handler: it may
    // only make async-signal-safe calls.
    using Filter = void (*)(const SignalInfo* info);

    // Installs the handler for the crash signals, keeping the previous
    // handlers. False (with errno) when a call failed; nothing stays installed
    // then. Installing again only replaces the filter.
    static bool Install(Filter filter);

    // Puts the previous handlers and alternate stack back; on the thread that
    // installed. Nothing happens when nothing is installed.
    static void Uninstall();
};

} // namespace QLPLATFORM
