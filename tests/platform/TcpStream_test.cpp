#include "platform/TcpStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/AddressResolver.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/Eventually.h"
#include "tests/support/FullBacklogListener.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/SilentTcpListener.h"
#include "tests/support/TcpEchoServer.h"
#include "tests/support/ThreadProbe.h"

namespace {

using QLPLATFORM::NetAddress;
using QLPLATFORM::TcpStream;
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

bool HasFlag(int fd, int command, int flag)
{
    return (::fcntl(fd, command) & flag) != 0;
}

TEST(TcpStream, BlockingStreamConnectsAndCarriesBytesWithoutCoalescing)
{
    QLTEST::TcpEchoServer server;
    TcpStream stream;
    ASSERT_EQ(stream.OpenIPv4NoDelay(), 0);
    EXPECT_TRUE(HasFlag(stream.Handle(), F_GETFD, FD_CLOEXEC));
    EXPECT_FALSE(HasFlag(stream.Handle(), F_GETFL, O_NONBLOCK));
    int noDelay = 0;
    socklen_t length = sizeof(noDelay);
    ASSERT_EQ(::getsockopt(stream.Handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);

    ASSERT_EQ(stream.Connect(NetAddress::LoopbackIPv4(server.Port())), 0);
    ASSERT_EQ(stream.Send("echo", 4).count, 4);
    std::string echoed;
    char buffer[8];
    while (echoed.size() < 4) {
        const TcpStream::Transfer received = stream.Receive(buffer, sizeof(buffer));
        ASSERT_GT(received.count, 0);
        echoed.append(buffer, static_cast<size_t>(received.count));
    }
    EXPECT_EQ(echoed, "echo");
}

TEST(TcpStream, RefusedConnectsReportTheRefusal)
{
    const QLTEST::RefusingPort refusing;
    const NetAddress address = NetAddress::LoopbackIPv4(refusing.Port());
    TcpStream blocking;
    ASSERT_EQ(blocking.OpenIPv4NoDelay(), 0);
    EXPECT_EQ(blocking.Connect(address), ECONNREFUSED);
    EXPECT_TRUE(blocking.IsValid()) << "the socket stays held";

    TcpStream bounded;
    ASSERT_EQ(bounded.OpenFor(address), 0);
    EXPECT_EQ(bounded.Connect(address, TcpStream::Clock::now() + kPatience), ECONNREFUSED);
}

TEST(TcpStream, BoundedConnectToAResolvedAddress)
{
    QLTEST::TcpEchoServer server;
    const QLPLATFORM::AddressResolver::Result resolved =
        QLPLATFORM::AddressResolver::Resolve("127.0.0.1", std::to_string(server.Port()));
    ASSERT_EQ(resolved.addresses.size(), 1u);
    TcpStream stream;
    ASSERT_EQ(stream.OpenFor(resolved.addresses[0]), 0);
    EXPECT_TRUE(HasFlag(stream.Handle(), F_GETFD, FD_CLOEXEC));
    EXPECT_TRUE(HasFlag(stream.Handle(), F_GETFL, O_NONBLOCK));
    EXPECT_EQ(stream.Connect(resolved.addresses[0], TcpStream::Clock::now() + kPatience), 0);
    EXPECT_TRUE(server.WaitAccepted(1));
}

// The listener's queue is full: the kernel drops the connect's SYN and no
// answer ever comes.
TEST(TcpStream, UnansweredConnectEndsAtItsDeadline)
{
    const QLTEST::FullBacklogListener listener;
    const NetAddress address = NetAddress::LoopbackIPv4(listener.Port());
    TcpStream stream;
    ASSERT_EQ(stream.OpenFor(address), 0);
    const auto deadline = TcpStream::Clock::now() + 200ms;
    EXPECT_EQ(stream.Connect(address, deadline), ETIMEDOUT);
    EXPECT_GE(TcpStream::Clock::now(), deadline);
}

TEST(TcpStream, ConnectWithoutASocketFails)
{
    const TcpStream none;
    const NetAddress address = NetAddress::LoopbackIPv4(1);
    EXPECT_EQ(none.Connect(address), EBADF);
    EXPECT_EQ(none.Connect(address, TcpStream::Clock::now() + kPatience), EBADF);
}

TEST(TcpStream, FailedOpensHoldNoSocket)
{
    TcpStream stream;
    {
        const QLTEST::DescriptorShortage shortage;
        EXPECT_EQ(stream.OpenIPv4NoDelay(), EMFILE);
        EXPECT_FALSE(stream.IsValid());
        EXPECT_EQ(stream.OpenFor(NetAddress::LoopbackIPv4(1)), EMFILE);
        EXPECT_FALSE(stream.IsValid());
    }
    const char noAddress[1] = {};
    const NetAddress unsupported(-1, SOCK_STREAM, 0, noAddress, sizeof(noAddress));
    EXPECT_EQ(stream.OpenFor(unsupported), EAFNOSUPPORT);
    EXPECT_FALSE(stream.IsValid());
}

// The relay's threads block in a receive and a send on the local server's
// connection; its stop shuts the connection down from a third thread.
TEST(TcpStream, ShutdownWakesABlockedReceiveAndABlockedSend)
{
    const QLTEST::SilentTcpListener listener;
    TcpStream stream;
    ASSERT_EQ(stream.OpenIPv4NoDelay(), 0);
    ASSERT_EQ(stream.Connect(NetAddress::LoopbackIPv4(listener.Port())), 0);
    std::atomic<pid_t> receiverId{0};
    std::atomic<pid_t> senderId{0};
    TcpStream::Transfer received{-2, 0};
    TcpStream::Transfer sent{1, 0};
    std::thread receiver([&] {
        receiverId = QLTEST::ThreadProbe::CurrentId();
        char buffer[16];
        received = stream.Receive(buffer, sizeof(buffer));
    });
    std::thread sender([&] {
        senderId = QLTEST::ThreadProbe::CurrentId();
        const std::string block(1 << 20, 'x');
        while (sent.count > 0) {
            sent = stream.Send(block.data(), block.size());
        }
    });
    // Were a wait to fail, the shutdown still ends both calls: the threads are joined either way.
    EXPECT_TRUE(QLTEST::Eventually([&] { return receiverId != 0 && senderId != 0; }) &&
                QLTEST::ThreadProbe::WaitAsleep(receiverId) && QLTEST::ThreadProbe::WaitAsleep(senderId));
    EXPECT_EQ(stream.Shutdown(), 0);
    receiver.join();
    sender.join();
    EXPECT_EQ(received.count, 0);
    EXPECT_EQ(sent.count, -1);
    EXPECT_EQ(sent.error, EPIPE);
    EXPECT_TRUE(stream.IsValid());
}

} // namespace
