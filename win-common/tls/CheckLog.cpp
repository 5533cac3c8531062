#include "win-common/tls/CheckLog.h"

#include "win-common/log/Logger.h"

namespace QLCOMMON {

void CheckLog::Warning(const char* message)
{
    Logger::WriteDebug(LOG_WARNING, LogRecord(message).Add("thread", LogRecord::ThreadId::Current()));
}

void CheckLog::DebugWithThread(const char* message)
{
    Logger::WriteDebug(LOG_DEBUG, LogRecord(message).Add("thread", LogRecord::ThreadId::Current()));
}

void CheckLog::Debug(const std::string& message)
{
    Logger::WriteRecord(LOG_DEBUG, LogRecord(message));
}

} // namespace QLCOMMON
