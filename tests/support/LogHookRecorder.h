#pragma once
// Installs a LogHook target that records every line given to QLCOMMON::Log,
// and empties the slot again when it goes. A test can wait for the lines that
// other threads log.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win-common/log/LogLevel.h"

namespace QLTEST {

class LogHookRecorder {
public:
    LogHookRecorder();
    ~LogHookRecorder();
    LogHookRecorder(const LogHookRecorder&) = delete;
    LogHookRecorder& operator=(const LogHookRecorder&) = delete;

    std::vector<std::pair<QLCOMMON::LogLevel, std::wstring>> Lines() const;
    // The lines of that level that hold the text.
    std::vector<std::wstring> LinesWith(QLCOMMON::LogLevel level, const std::wstring& text) const;
    // The lines of any level that hold every one of the texts, in logged order.
    std::vector<std::wstring> LinesWith(const std::vector<std::wstring>& texts) const;
    // Waits until at least count such lines were logged; false after the limit.
    bool WaitFor(const std::vector<std::wstring>& texts, std::size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::vector<std::wstring> LinesWithLocked(const std::vector<std::wstring>& texts) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_logged;
    std::vector<std::pair<QLCOMMON::LogLevel, std::wstring>> m_lines;
};

} // namespace QLTEST
