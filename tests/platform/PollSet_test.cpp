#include "platform/PollSet.h"

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/UniqueFd.h"

namespace {

using QLPLATFORM::PollSet;
using QLPLATFORM::UniqueFd;

constexpr int kGenerousMs = 30000;

// Two connected ends of a local stream.
struct StreamPair {
    StreamPair()
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
        ours.Reset(ends[0]);
        peer.Reset(ends[1]);
    }
    UniqueFd ours;
    UniqueFd peer;
};

TEST(PollSet, NothingReadyMeansTimeUp)
{
    StreamPair pair;
    PollSet waits;
    waits.AddReadable(pair.ours.Get());
    waits.AddStream(pair.ours.Get(), false);
    EXPECT_EQ(0, waits.Wait(0));
}

TEST(PollSet, EachKindOfReadinessEndsTheWait)
{
    const struct {
        const char* what;
        void (*make)(StreamPair& pair);
        bool stream;
        bool writable;
    } cases[] = {
        {"bytes to read", [](StreamPair& p) { ASSERT_EQ(1, write(p.peer.Get(), "x", 1)); }, false, false},
        {"a stream's bytes", [](StreamPair& p) { ASSERT_EQ(1, write(p.peer.Get(), "x", 1)); }, true, false},
        {"the peer gone", [](StreamPair& p) { p.peer.Reset(); }, true, false},
        {"the peer's half-close", [](StreamPair& p) { ASSERT_EQ(0, shutdown(p.peer.Get(), SHUT_WR)); }, true, false},
        {"room to write, when asked", [](StreamPair&) {}, true, true},
    };
    for (const auto& c : cases) {
        StreamPair pair;
        c.make(pair);
        PollSet waits;
        if (c.stream) {
            waits.AddStream(pair.ours.Get(), c.writable);
        } else {
            waits.AddReadable(pair.ours.Get());
        }
        EXPECT_EQ(1, waits.Wait(kGenerousMs)) << c.what;
    }
}

TEST(PollSet, CountsTheReadyOnesAmongSeveral)
{
    StreamPair quiet;
    StreamPair busy;
    StreamPair gone;
    ASSERT_EQ(1, write(busy.peer.Get(), "x", 1));
    gone.peer.Reset();
    PollSet waits;
    waits.AddStream(quiet.ours.Get(), false);
    waits.AddStream(busy.ours.Get(), false);
    waits.AddStream(gone.ours.Get(), false);
    EXPECT_EQ(2, waits.Wait(kGenerousMs));
}

TEST(PollSet, WaitsUntilSomethingComes)
{
    StreamPair pair;
    PollSet waits;
    waits.AddReadable(pair.ours.Get());
    std::thread writer([&pair] { EXPECT_EQ(1, write(pair.peer.Get(), "x", 1)); });
    EXPECT_EQ(1, waits.Wait(kGenerousMs));
    writer.join();
}

} // namespace
