#include "win-common/log/Log.h"

#include "win-common/log/LogHooks.h"

namespace QLCOMMON {

// Constant-initialised, so that code running during static initialisation of
// other files may already log.
constinit std::recursive_mutex g_messageLock;

void Log(LogLevel level, const LogRecord& record)
{
    std::lock_guard<std::recursive_mutex> guard(g_messageLock);
    if (LogHook) {
        LogHook(level, record.ToString());
    }
}

} // namespace QLCOMMON
