#pragma once
// Installs ErrorHook and NotifyHook targets that record what they are given,
// and empties both slots again when it goes.

#include <gtest/gtest.h>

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
    // Whether the notices are as a case expects: notice 0, none; -1, exactly one
    // of any number (an error report's own); else exactly one of that number.
    testing::AssertionResult HasNotice(int notice) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_errorLines;
    std::vector<std::pair<int, std::wstring>> m_notices;
};

} // namespace QLTEST
