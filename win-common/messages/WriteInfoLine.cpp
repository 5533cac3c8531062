#include "win-common/messages/WriteInfoLine.h"

#include <string>

#include "win-common/log/EventLog.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/StrRes.h"
#include "win-common/util/AgentRoleSwitches.h"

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
