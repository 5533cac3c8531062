#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace {

using QLPLATFORM::StopSignals;

// In a child process, so that the signals sent reach only it.
TEST(StopSignalsTest, SignalsReachTheHandlerOnTheWatcherThreadInsteadOfEndingTheProcess)
{
    QLTEST::ChildProcess child([] {
        if (!StopSignals::Block()) {
            return 10;
        }
        std::atomic<int> taken{0};
        std::atomic<bool> onOtherThread{true};
        const std::thread::id main = std::this_thread::get_id();
        {
            StopSignals watcher([&](int number) {
                onOtherThread = onOtherThread && std::this_thread::get_id() != main;
                taken += number == SIGTERM ? 1 : number == SIGINT ? 100 : 10000;
            });
            if (!watcher.IsWatching()) {
                return 11;
            }
            // A thread made afterwards must not take the signal either.
            std::thread worker([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
            kill(getpid(), SIGTERM);
            kill(getpid(), SIGINT);
            for (int i = 0; i < 5000 && taken != 101; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            worker.join();
        }
        return taken == 101 && onOtherThread ? 0 : 12;
    });
    EXPECT_EQ(child.Wait(), 0);
}

TEST(StopSignalsTest, WatcherEndsWhenDestroyedWithoutASignal)
{
    QLTEST::ChildProcess child([] {
        StopSignals::Block();
        {
            StopSignals watcher([](int) {});
        }
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace
