#pragma once
// Installs ErrorHook and NotifyHook targets that record what they are given,
// and empties both slots again when it goes.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QLTEST {

class HookRecorder {
public:
    HookRecorder();
    ~HookRecorder();
    HookRecorder(const HookRecorder&) = delete;
    HookRecorder& operator=(const HookRecorder&) = delete;

    std::vector<std::wstring> ErrorLines() const;
    // The error lines that hold the text (a code is written without its "#").
    std::vector<std::wstring> ErrorLinesWith(const std::wstring& text) const;
    std::vector<std::pair<int, std::wstring>> Notices() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_errorLines;
    std::vector<std::pair<int, std::wstring>> m_notices;
};

} // namespace QLTEST
