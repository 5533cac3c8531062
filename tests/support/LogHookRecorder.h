#pragma once
// Installs a LogHook target that records every line given to QLCOMMON::Log,
// and empties the slot again when it goes.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "log/LogLevel.h"

namespace QLTEST {

class LogHookRecorder {
public:
    LogHookRecorder();
    ~LogHookRecorder();
    LogHookRecorder(const LogHookRecorder&) = delete;
    LogHookRecorder& operator=(const LogHookRecorder&) = delete;

    std::vector<std::pair<QLCOMMON::LOG_LEVEL, std::wstring>> Lines() const;
    // The lines of that level that hold the text.
    std::vector<std::wstring> LinesWith(QLCOMMON::LOG_LEVEL level, const std::wstring& text) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<QLCOMMON::LOG_LEVEL, std::wstring>> m_lines;
};

} // namespace QLTEST
