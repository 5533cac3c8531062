#include "win-common/thread/Worker.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>

namespace {

using QLCOMMON::Worker;

// A restart runs on a thread that was given up, so nothing can join it: tests wait,
// bounded, for the flag that the restart sets as its last step.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return done();
}

TEST(Worker, BodyRunsWhileRunningAndStopEndsIt)
{
    Worker worker;
    std::promise<void> started;
    ASSERT_TRUE(worker.Start([&] {
        started.set_value();
        while (worker.IsRunning())
            std::this_thread::yield();
    }));
    started.get_future().wait();
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
}

TEST(Worker, EndedBodyClearsTheFlagBeforeTheRestartHook)
{
    Worker worker;
    std::atomic<bool> runningAtRestart{true};
    std::atomic<bool> done{false};
    worker.PostRestart([&] {
        runningAtRestart = worker.IsRunning();
        done = true;
    });
    ASSERT_TRUE(worker.Start([] {}));
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    EXPECT_FALSE(runningAtRestart);
}

TEST(Worker, RestartRunsOnTheEndedBodysThreadAndMayStartAFreshOne)
{
    std::thread::id bodyThread;
    std::thread::id restartThread;
    std::atomic<bool> secondBodyRan{false};
    std::atomic<bool> done{false};
    Worker worker;
    worker.PostRestart([&] {
        restartThread = std::this_thread::get_id();
        worker.Start([&] { secondBodyRan = true; });
        done = true;
    });
    ASSERT_TRUE(worker.Start([&] { bodyThread = std::this_thread::get_id(); }));
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    worker.Stop();
    EXPECT_TRUE(secondBodyRan);
    EXPECT_EQ(restartThread, bodyThread);
}

// Run straight on the test's thread, so that the log is complete when it returns.
TEST(Worker, FailingRestartIsLoggedAndDropped)
{
    const QLTEST::LogCapture log;
    Worker worker;
    int runs = 0;
    worker.PostRestart([&] {
        ++runs;
        throw std::runtime_error("restart failed");
    });
    worker.DoRestart();
    worker.DoRestart();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(
        log.LinesWith({"level:WARNING", "message : \"restart failed\"", "function : \"QLCOMMON::Worker::DoRestart\""})
            .size(),
        1u);
}

} // namespace
