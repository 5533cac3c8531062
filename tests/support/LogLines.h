#pragma once
// Installs a LogHook target that keeps every line given to QLCOMMON::Log, so
// that a test can wait for the lines that other threads log; puts the previous
// target back when it goes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "log/LogHooks.h"

namespace QLTEST {

class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines (UTF-8) that hold every one of the texts, in logged order.
    std::vector<std::string> With(const std::vector<std::string>& texts) const;
    // Waits until at least count such lines were logged; false after the limit.
    bool WaitFor(const std::vector<std::string>& texts, std::size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::vector<std::string> WithLocked(const std::vector<std::string>& texts) const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_logged;
    std::vector<std::string> m_lines;
    QLCOMMON::LogHookTarget m_previous;
};

} // namespace QLTEST
