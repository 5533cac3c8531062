#include "tests/support/LogHookRecorder.h"

#include <algorithm>

#include "win-common/log/Log.h"
#include "win-common/log/LogHooks.h"

namespace QLTEST {

// The slot is set and emptied under the lock that every Log call holds while
// it runs the target, so that no thread is inside a target that goes.
LogHookRecorder::LogHookRecorder()
{
    std::lock_guard messages(QLCOMMON::g_messageLock);
    QLCOMMON::SetLogHook([this](QLCOMMON::LogLevel level, const std::wstring& line) {
        std::lock_guard guard(m_lock);
        m_lines.emplace_back(level, line);
        m_logged.notify_all();
    });
}

LogHookRecorder::~LogHookRecorder()
{
    std::lock_guard messages(QLCOMMON::g_messageLock);
    QLCOMMON::SetLogHook(nullptr);
}

std::vector<std::pair<QLCOMMON::LogLevel, std::wstring>> LogHookRecorder::Lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

std::vector<std::wstring> LogHookRecorder::LinesWith(QLCOMMON::LogLevel level, const std::wstring& text) const
{
    std::vector<std::wstring> found;
    for (const auto& [lineLevel, line] : Lines()) {
        if (lineLevel == level && line.find(text) != std::wstring::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::wstring> LogHookRecorder::LinesWithLocked(const std::vector<std::wstring>& texts) const
{
    std::vector<std::wstring> found;
    for (const auto& [level, line] : m_lines) {
        if (std::all_of(texts.begin(), texts.end(), [&recorded = line](const std::wstring& text) {
                return recorded.find(text) != std::wstring::npos;
            })) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::wstring> LogHookRecorder::LinesWith(const std::vector<std::wstring>& texts) const
{
    std::lock_guard guard(m_lock);
    return LinesWithLocked(texts);
}

bool LogHookRecorder::WaitFor(const std::vector<std::wstring>& texts, std::size_t count,
                              std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    return m_logged.wait_for(lock, limit, [&] { return LinesWithLocked(texts).size() >= count; });
}

} // namespace QLTEST
