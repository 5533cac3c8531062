#include "platform/StreamSocket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/Eventually.h"
#include "tests/support/ThreadProbe.h"

namespace {

using QLPLATFORM::StreamSocket;
using QLPLATFORM::UniqueFd;
using namespace std::chrono_literals;

// Two connected local stream ends, blocking unless asked otherwise.
struct SocketPair {
    explicit SocketPair(int flags = 0)
    {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0, ends) == 0) {
            a = StreamSocket(UniqueFd(ends[0]));
            b = StreamSocket(UniqueFd(ends[1]));
        }
    }

    StreamSocket a;
    StreamSocket b;
};

TEST(StreamSocket, SendReceiveAndPeek)
{
    SocketPair pair;
    ASSERT_TRUE(pair.a.IsValid());
    EXPECT_EQ(pair.a.Send("hello", 5).count, 5);

    int waiting = 0;
    ASSERT_EQ(pair.b.BytesWaiting(waiting), 0);
    EXPECT_EQ(waiting, 5);
    char buffer[16] = {};
    EXPECT_EQ(pair.b.Peek(buffer, 3).count, 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    ASSERT_EQ(pair.b.BytesWaiting(waiting), 0);
    EXPECT_EQ(waiting, 5) << "a peek leaves the bytes";
    const StreamSocket::Transfer received = pair.b.Receive(buffer, sizeof(buffer));
    EXPECT_EQ(received.count, 5);
    EXPECT_EQ(received.error, 0);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST(StreamSocket, PeerCloseIsReadableAndReceivesZero)
{
    SocketPair pair;
    pair.a.Close();
    EXPECT_FALSE(pair.a.IsValid());
    EXPECT_EQ(pair.a.Handle(), -1);
    const StreamSocket::Readiness ready =
        pair.b.Wait(StreamSocket::kReadable | StreamSocket::kPeerClosed, StreamSocket::Clock::now() + 30s);
    EXPECT_EQ(ready.error, 0);
    EXPECT_NE(ready.events & StreamSocket::kReadable, 0u);
    EXPECT_NE(ready.events & StreamSocket::kPeerClosed, 0u);
    char buffer[4];
    const StreamSocket::Transfer received = pair.b.Receive(buffer, sizeof(buffer));
    EXPECT_EQ(received.count, 0);
    EXPECT_EQ(received.error, 0);
}

// The process would end with SIGPIPE if a send raised it.
TEST(StreamSocket, SendToAClosedPeerFailsWithoutSignal)
{
    SocketPair pair;
    pair.b.Close();
    const StreamSocket::Transfer sent = pair.a.Send("x", 1);
    EXPECT_EQ(sent.count, -1);
    EXPECT_EQ(sent.error, EPIPE);
    EXPECT_FALSE(sent.WouldBlock());
    EXPECT_FALSE(sent.Interrupted());
}

TEST(StreamSocket, NonBlockingReceiveOfNothingWouldBlock)
{
    SocketPair pair(SOCK_NONBLOCK);
    char buffer[4];
    const StreamSocket::Transfer received = pair.b.Receive(buffer, sizeof(buffer));
    EXPECT_EQ(received.count, -1);
    EXPECT_EQ(received.error, EAGAIN);
    EXPECT_TRUE(received.WouldBlock());
    EXPECT_TRUE(pair.b.Peek(buffer, sizeof(buffer)).WouldBlock());
}

TEST(StreamSocket, OnlyAFailureWouldBlockOrWasInterrupted)
{
    const struct {
        StreamSocket::Transfer transfer;
        bool wouldBlock;
        bool interrupted;
    } cases[] = {
        {{-1, EAGAIN}, true, false}, {{-1, EINTR}, false, true}, {{-1, EPIPE}, false, false},
        {{0, EAGAIN}, false, false}, {{3, EINTR}, false, false}, {{0, 0}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.transfer.WouldBlock(), c.wouldBlock) << c.transfer.count << " " << c.transfer.error;
        EXPECT_EQ(c.transfer.Interrupted(), c.interrupted) << c.transfer.count << " " << c.transfer.error;
    }
}

TEST(StreamSocket, WaitFindsWhatIsReadyOrRunsToItsDeadline)
{
    SocketPair pair;
    const StreamSocket::Readiness writable = pair.a.Wait(StreamSocket::kWritable, StreamSocket::Clock::now() + 30s);
    EXPECT_EQ(writable.events, StreamSocket::kWritable);

    const auto deadline = StreamSocket::Clock::now() + 50ms;
    const StreamSocket::Readiness nothing = pair.b.Wait(StreamSocket::kReadable, deadline);
    EXPECT_EQ(nothing.events, 0u);
    EXPECT_EQ(nothing.error, 0);
    EXPECT_GE(StreamSocket::Clock::now(), deadline) << "never gives up before the deadline";

    // A deadline long past only looks.
    EXPECT_EQ(pair.b.Wait(StreamSocket::kReadable, StreamSocket::Clock::time_point()).events, 0u);
    ASSERT_EQ(pair.a.Send("x", 1).count, 1);
    EXPECT_EQ(pair.b.Wait(StreamSocket::kReadable, StreamSocket::Clock::time_point()).events, StreamSocket::kReadable);
}

TEST(StreamSocket, NoSocketIsNeverReady)
{
    const StreamSocket none;
    EXPECT_FALSE(none.IsValid());
    const StreamSocket::Readiness ready = none.Wait(StreamSocket::kReadable, StreamSocket::Clock::time_point());
    EXPECT_EQ(ready.events, 0u);
    EXPECT_EQ(ready.error, 0);
    char buffer[1];
    EXPECT_EQ(none.Receive(buffer, 1).error, EBADF);
    EXPECT_EQ(none.Shutdown(), EBADF);
    int waiting = 0;
    EXPECT_EQ(none.BytesWaiting(waiting), EBADF);
}

TEST(StreamSocket, ShutdownWakesAReceiveBlockedOnAnotherThread)
{
    SocketPair pair;
    StreamSocket::Transfer received{-2, 0};
    std::atomic<pid_t> receiver{0};
    std::thread thread([&] {
        receiver = QLTEST::ThreadProbe::CurrentId();
        char buffer[16];
        received = pair.b.Receive(buffer, sizeof(buffer));
    });
    // Were the wait to fail, the shutdown still ends the receive: the thread is joined either way.
    EXPECT_TRUE(QLTEST::Eventually([&] { return receiver != 0; }) && QLTEST::ThreadProbe::WaitAsleep(receiver));
    EXPECT_EQ(pair.b.Shutdown(), 0);
    thread.join();
    EXPECT_EQ(received.count, 0);
    EXPECT_TRUE(pair.b.IsValid()) << "a shut down socket stays held";
    // The peer sees the end too.
    char buffer[4];
    EXPECT_EQ(pair.a.Receive(buffer, sizeof(buffer)).count, 0);
}

} // namespace
