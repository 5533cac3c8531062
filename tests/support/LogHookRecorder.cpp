#include "support/LogHookRecorder.h"

#include "log/LogHooks.h"

namespace QLTEST {

LogHookRecorder::LogHookRecorder() {
    QLCOMMON::SetLogHook([this](QLCOMMON::LOG_LEVEL level, const std::wstring& line) {
        std::lock_guard guard(m_lock);
        m_lines.emplace_back(level, line);
    });
}

LogHookRecorder::~LogHookRecorder() {
    QLCOMMON::SetLogHook(nullptr);
}

std::vector<std::pair<QLCOMMON::LOG_LEVEL, std::wstring>> LogHookRecorder::Lines() const {
    std::lock_guard guard(m_lock);
    return m_lines;
}

std::vector<std::wstring> LogHookRecorder::LinesWith(QLCOMMON::LOG_LEVEL level, const std::wstring& text) const {
    std::vector<std::wstring> found;
    for (const auto& [lineLevel, line] : Lines()) {
        if (lineLevel == level && line.find(text) != std::wstring::npos) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace QLTEST
