#include "win-common/log/LogHooks.h"

#include <utility>

namespace QLCOMMON {

LogHookTarget LogHook;
ErrorHookTarget ErrorHook;
NotifyHookTarget NotifyHook;
CrashDumpHookTarget CrashDumpHook;

void SetLogHook(LogHookTarget target)
{
    LogHook = std::move(target);
}

void SetErrorHook(ErrorHookTarget target)
{
    ErrorHook = std::move(target);
}

void SetNotifyHook(NotifyHookTarget target)
{
    NotifyHook = std::move(target);
}

} // namespace QLCOMMON
