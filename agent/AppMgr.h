#pragma once
// The service's application manager.

#include <string>

#include "log/LogLevel.h"

namespace QLAGENT {

class AppMgr {
public:
    // The service's log hook target: the log file, then the event log for every
    // level but the debug ones (2 warning, 3 error, anything else information).
    static void WriteLogLine(QLCOMMON::LOG_LEVEL level, const std::wstring& line);

    // The service's error hook target: the log file at ERROR and an error event.
    static void WriteErrorLine(const std::wstring& line);
};

} // namespace QLAGENT
