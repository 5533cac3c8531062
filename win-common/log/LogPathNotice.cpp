#include "win-common/log/LogPathNotice.h"

#include <system_error>

#include "win-common/log/EventLog.h"
#include "win-common/log/LogIds.h"
#include "win-common/log/LogRecord.h"

namespace QLCOMMON {

void LogPathNotice::Note(int openError, const std::wstring& path)
{
    if (openError == 0) {
        if (m_reported.load(std::memory_order_relaxed)) {
            m_reported.store(false, std::memory_order_relaxed);
        }
        return;
    }
    // The file is opened without following links: a link as its last part
    // fails with ELOOP.
    if (openError != static_cast<int>(std::errc::too_many_symbolic_link_levels) || m_reported.exchange(true)) {
        return;
    }
    // Straight to the event log: the log file is the one thing that cannot
    // take it.
    EventLog::Report(LOG_ERROR, LogRecord("The log file is not written: its path is a symbolic link.")
                                    .SetMessageId(LOGID_AGENT_030_001)
                                    .Add(L"path", path)
                                    .ToString());
}

} // namespace QLCOMMON
