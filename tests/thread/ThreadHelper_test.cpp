#include "win-common/thread/ThreadHelper.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using QLCOMMON::ThreadHelper;

TEST(ThreadHelper, EmptyBodyStartsNothingAndLeavesTheHeldThreadAlone)
{
    ThreadHelper helper;
    EXPECT_FALSE(helper.CreateThread(nullptr));

    std::promise<void> gate;
    std::atomic<bool> ended{false};
    ASSERT_TRUE(helper.CreateThread([&, wait = gate.get_future().share()] {
        wait.wait();
        ended = true;
    }));
    EXPECT_FALSE(helper.CreateThread(std::function<void()>()));
    EXPECT_FALSE(ended);
    gate.set_value();
    EXPECT_TRUE(helper.CloseThread());
    EXPECT_TRUE(ended);
}

TEST(ThreadHelper, StartingAgainJoinsTheHeldThreadFirst)
{
    ThreadHelper helper;
    std::promise<void> gate;
    std::atomic<bool> firstEnded{false};
    std::atomic<bool> secondSawFirstEnded{false};
    ASSERT_TRUE(helper.CreateThread([&, wait = gate.get_future().share()] {
        wait.wait();
        firstEnded = true;
    }));
    // The owner's second start runs on its own thread, so that this one can open the gate.
    std::thread owner([&] { EXPECT_TRUE(helper.CreateThread([&] { secondSawFirstEnded = firstEnded.load(); })); });
    gate.set_value();
    owner.join();
    EXPECT_TRUE(helper.CloseThread());
    EXPECT_TRUE(secondSawFirstEnded);
    EXPECT_FALSE(helper.CloseThread());
}

TEST(ThreadHelper, CloseThreadReportsWhetherAThreadWasJoined)
{
    ThreadHelper helper;
    EXPECT_FALSE(helper.CloseThread());
    ASSERT_TRUE(helper.CreateThread([] {}));
    EXPECT_TRUE(helper.CloseThread());
    EXPECT_FALSE(helper.CloseThread());
}

TEST(ThreadHelper, ClosingFromTheHeldThreadIsLoggedAndKeepsTheThread)
{
    const QLTEST::LogCapture log;
    ThreadHelper helper;
    std::promise<void> started;
    std::promise<bool> result;
    ASSERT_TRUE(helper.CreateThread([&, wait = started.get_future().share()] {
        wait.wait();
        result.set_value(helper.CloseThread());
    }));
    started.set_value();
    EXPECT_FALSE(result.get_future().get());
    EXPECT_TRUE(helper.CloseThread());
    EXPECT_EQ(log.LinesWith({"level:WARNING", "function : \"QLCOMMON::ThreadHelper::CloseThread\""}).size(), 1u);
}

TEST(ThreadHelper, DestructorJoinsAThreadStillHeld)
{
    std::atomic<bool> ended{false};
    {
        ThreadHelper helper;
        ASSERT_TRUE(helper.CreateThread([&] {
            std::this_thread::yield();
            ended = true;
        }));
    }
    EXPECT_TRUE(ended);
}

} // namespace
