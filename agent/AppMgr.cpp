#include "AppMgr.h"

#include "log/EventLog.h"
#include "log/Logger.h"

namespace QLAGENT {

using QLCOMMON::EventLog;
using QLCOMMON::Logger;

void AppMgr::WriteLogLine(QLCOMMON::LOG_LEVEL level, const std::wstring& line)
{
    Logger::WriteDebug(level, line);
    switch (level) {
    case QLCOMMON::LOG_WARNING:
    case QLCOMMON::LOG_ERROR:
        EventLog::Report(level, line);
        break;
    case QLCOMMON::LOG_DEBUG:
    case QLCOMMON::LOG_ANNOYING:
        break;
    default:
        EventLog::Report(QLCOMMON::LOG_INFO, line);
        break;
    }
}

void AppMgr::WriteErrorLine(const std::wstring& line)
{
    Logger::Write(QLCOMMON::LOG_ERROR, line);
    EventLog::Report(QLCOMMON::LOG_ERROR, line);
}

} // namespace QLAGENT
