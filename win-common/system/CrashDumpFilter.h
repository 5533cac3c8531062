#pragma once
// The crash dump: when the process dies of a crash signal, a short text report
// (signal, address, call stack) is written to a file in the process's private
// temporary folder, CrashDumpHook is told the file's path, and the signal then
// ends the process as it would have without us, core file included.

#include <cstdint>
#include <string>

#include "platform/CrashSignals.h"
#include "platform/PrivateTempFolder.h"

namespace QLCOMMON {

constexpr size_t kCrashDumpPathChars = 260;

// The dump file's full path; set by InstallCrashDumpFilter.
extern wchar_t CrashDumpPath[kCrashDumpPathChars];

// Writes the dump: creates the file at CrashDumpPath anew (replacing a dump of
// an earlier run; mode 0600, never through a link), writes the report, calls
// CrashDumpHook with the path whatever the writing gave, and closes the file.
// When the file cannot be created there is no dump and no hook call. info is
// the crash signal's, or null for a report without one. Always 1: the process
// is to end. Runs inside the signal handler, so only async-signal-safe calls;
// the hook's target must keep to them as well.
int32_t CrashDumpFilter(const QLPLATFORM::CrashSignals::SignalInfo* info);

// For the program entry: prepares the private temporary folder, sets
// CrashDumpPath to it joined with fileName ("tv-agent.dmp") and installs
// CrashDumpFilter for the crash signals. False, with nothing installed, when
// the folder cannot be used, the path is too long or the handlers cannot be set.
bool InstallCrashDumpFilter(const std::wstring& fileName,
                            const QLPLATFORM::PrivateTempFolder& folder = QLPLATFORM::PrivateTempFolder());

// Puts back the signal handling that was there before; at program end.
void UninstallCrashDumpFilter();

} // namespace QLCOMMON
