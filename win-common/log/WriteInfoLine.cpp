#include "log/WriteInfoLine.h"

#include <string>

#include "log/EventLog.h"
#include "log/Logger.h"
#include "messages/StrRes.h"
#include "util/AgentRoleSwitches.h"

namespace QLCOMMON {

void WriteInfoLine(int textId)
{
    const std::wstring text = StrRes::GetString(textId);
    if (AgentRoleSwitches::s_eventLogCopy != 0) {
        EventLog::Report(LOG_INFO, text);
    }
    Logger::Write(LOG_INFO, text);
}

} // namespace QLCOMMON
