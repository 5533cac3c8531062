#include "win-common/log/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "win-common/log/LogHooks.h"

namespace {

using namespace QLCOMMON;

// Leaves the process-wide slots empty for the next test, whatever this one did.
class LogTest : public testing::Test {
protected:
    void TearDown() override
    {
        SetLogHook(nullptr);
        SetErrorHook(nullptr);
        SetNotifyHook(nullptr);
        CrashDumpHook = nullptr;
    }
};

TEST_F(LogTest, WithoutHookNothingHappens)
{
    ASSERT_FALSE(LogHook);
    EXPECT_NO_THROW(Log(LOG_ERROR, LogRecord("nobody listens")));
}

TEST_F(LogTest, HookReceivesLevelAndRenderedLineUnfiltered)
{
    std::vector<std::pair<LogLevel, std::wstring>> seen;
    SetLogHook([&](LogLevel level, const std::wstring& line) { seen.emplace_back(level, line); });
    Log(LOG_ANNOYING, LogRecord("a").Add("n", 1));
    Log(static_cast<LogLevel>(9), LogRecord("b"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, LOG_ANNOYING);
    EXPECT_EQ(seen[0].second, L"message : \"a\"\tn : 1");
    EXPECT_EQ(seen[1].first, static_cast<LogLevel>(9));
}

TEST_F(LogTest, TargetMayLogAgainOnItsThread)
{
    int calls = 0;
    SetLogHook([&](LogLevel, const std::wstring&) {
        if (++calls == 1) {
            Log(LOG_INFO, LogRecord("nested"));
        }
    });
    Log(LOG_INFO, LogRecord("outer"));
    EXPECT_EQ(calls, 2);
}

TEST_F(LogTest, ThrowingTargetReleasesTheLock)
{
    SetLogHook([](LogLevel, const std::wstring&) { throw std::runtime_error("target failed"); });
    EXPECT_THROW(Log(LOG_INFO, LogRecord("x")), std::runtime_error);
    std::thread other([] {
        std::unique_lock<std::recursive_mutex> probe(g_messageLock, std::try_to_lock);
        EXPECT_TRUE(probe.owns_lock());
    });
    other.join();
}

TEST_F(LogTest, HookCallsOfThreadsNeverOverlap)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int calls = 0;
    SetLogHook([&](LogLevel, const std::wstring&) {
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        ++calls;
        std::this_thread::yield();
        inside.fetch_sub(1);
    });
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                Log(LOG_DEBUG, LogRecord("line").Add("i", i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(calls, 2000);
}

TEST_F(LogTest, SettingAHookReplacesAndDestroysThePreviousTarget)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    SetErrorHook([held = std::move(token)](const std::wstring&) {});
    ASSERT_FALSE(watch.expired());
    std::wstring last;
    SetErrorHook([&](const std::wstring& line) { last = line; });
    EXPECT_TRUE(watch.expired());
    ErrorHook(L"second");
    EXPECT_EQ(last, L"second");

    int number = 0;
    SetNotifyHook([&](int n, const std::wstring&) { number = n; });
    NotifyHook(185, L"text");
    EXPECT_EQ(number, 185);
}

} // namespace
