#pragma once
// The text written into a crash dump file: what went wrong (signal, its code
// and the faulting address), which process and thread, the version, and the
// call stack. Written from a signal handler, so only async-signal-safe calls.

#include <signal.h>

namespace QLPLATFORM {

class CrashReport {
public:
    // Loads what the stack walk needs ahead of time, so that the first walk
    // inside a signal handler allocates nothing.
    static void Prepare();

    // Writes the report to fd. info may be null: the report then has no
    // signal part. False when a write failed.
    static bool Write(int fd, const siginfo_t* info);
};

} // namespace QLPLATFORM
