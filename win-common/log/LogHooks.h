#pragma once
// The process-wide callbacks through which the common library reaches the program
// that uses it. Each slot is empty until the program installs a target; every
// caller tests the slot and does nothing when it is empty. Targets are installed
// during the single-threaded start-up (the tray's notice target on its UI thread),
// so installing takes no lock.

#include <functional>
#include <string>

#include "win-common/log/LogLevel.h"

namespace QLCOMMON {

using LogHookTarget = std::function<void(LogLevel level, const std::wstring& line)>;
using ErrorHookTarget = std::function<void(const std::wstring& line)>;
using NotifyHookTarget = std::function<void(int number, const std::wstring& text)>;
using CrashDumpHookTarget = std::function<void(const std::wstring& dumpPath)>;

extern LogHookTarget LogHook;             // every line given to Log
extern ErrorHookTarget ErrorHook;         // every reported error line
extern NotifyHookTarget NotifyHook;       // failures shown to the user (tray only)
extern CrashDumpHookTarget CrashDumpHook; // after a crash dump was written

// Each moves the target into its slot; the previous target is destroyed.
void SetLogHook(LogHookTarget target);
void SetErrorHook(ErrorHookTarget target);
void SetNotifyHook(NotifyHookTarget target);

} // namespace QLCOMMON
