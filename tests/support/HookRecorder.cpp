#include "tests/support/HookRecorder.h"

#include "win-common/log/LogHooks.h"

namespace QLTEST {

HookRecorder::HookRecorder()
{
    QLCOMMON::SetErrorHook([this](const std::wstring& line) {
        std::lock_guard guard(m_lock);
        m_errorLines.push_back(line);
    });
    QLCOMMON::SetNotifyHook([this](int number, const std::wstring& text) {
        std::lock_guard guard(m_lock);
        m_notices.emplace_back(number, text);
    });
}

HookRecorder::~HookRecorder()
{
    QLCOMMON::SetErrorHook(nullptr);
    QLCOMMON::SetNotifyHook(nullptr);
}

std::vector<std::wstring> HookRecorder::ErrorLines() const
{
    std::lock_guard guard(m_lock);
    return m_errorLines;
}

std::vector<std::wstring> HookRecorder::ErrorLinesWith(const std::wstring& text) const
{
    std::vector<std::wstring> found;
    for (const std::wstring& line : ErrorLines()) {
        if (line.find(text) != std::wstring::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::pair<int, std::wstring>> HookRecorder::Notices() const
{
    std::lock_guard guard(m_lock);
    return m_notices;
}

testing::AssertionResult HookRecorder::HasNotice(int notice) const
{
    const auto notices = Notices();
    if (notice == 0) {
        return notices.empty() ? testing::AssertionSuccess()
                               : testing::AssertionFailure() << notices.size() << " notices, none expected";
    }
    if (notices.size() != 1) {
        return testing::AssertionFailure() << notices.size() << " notices, one expected";
    }
    if (notice > 0 && notices[0].first != notice) {
        return testing::AssertionFailure() << "notice " << notices[0].first << ", " << notice << " expected";
    }
    return testing::AssertionSuccess();
}

} // namespace QLTEST
