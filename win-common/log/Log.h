#pragma once
#include <mutex>

#include "win-common/log/LogLevel.h"
#include "win-common/log/LogRecord.h"

namespace QLCOMMON {

// Serialises the log hook and the reference-code registry across threads. It is
// re-entrant so that a hook target that logs again on its own thread goes on.
// Lock order: this lock first, then the settings store's or the login object's;
// the log writer's lock is innermost.
extern std::recursive_mutex g_messageLock;

// The one entry for logging: renders the record and hands it with its level to
// LogHook, one call at a time. Nothing is rendered while no hook is installed;
// the level is the target's to filter. An exception of the target reaches the
// caller, with the lock released.
void Log(LogLevel level, const LogRecord& record);

} // namespace QLCOMMON
