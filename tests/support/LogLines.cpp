#include "support/LogLines.h"

#include <algorithm>

#include "log/Log.h"
#include "text/StringUtils.h"

namespace QLTEST {

// The hook is swapped under the lock that every Log call holds while it runs
// the target, so that no line is being logged through a target that goes.
LogLines::LogLines()
{
    std::lock_guard messages(QLCOMMON::g_messageLock);
    m_previous = QLCOMMON::LogHook;
    QLCOMMON::SetLogHook([this](QLCOMMON::LOG_LEVEL, const std::wstring& line) {
        const std::string text = QLCOMMON::StringUtils::WstringToString(line);
        std::lock_guard guard(m_lock);
        m_lines.push_back(text);
        m_logged.notify_all();
    });
}

LogLines::~LogLines()
{
    std::lock_guard messages(QLCOMMON::g_messageLock);
    QLCOMMON::SetLogHook(m_previous);
}

std::vector<std::string> LogLines::WithLocked(const std::vector<std::string>& texts) const
{
    std::vector<std::string> matching;
    for (const std::string& line : m_lines) {
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const std::string& text) { return line.find(text) != std::string::npos; })) {
            matching.push_back(line);
        }
    }
    return matching;
}

std::vector<std::string> LogLines::With(const std::vector<std::string>& texts) const
{
    std::lock_guard guard(m_lock);
    return WithLocked(texts);
}

bool LogLines::WaitFor(const std::vector<std::string>& texts, std::size_t count,
                       std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    return m_logged.wait_for(lock, limit, [&] { return WithLocked(texts).size() >= count; });
}

} // namespace QLTEST
