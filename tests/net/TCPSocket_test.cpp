#include "win-common/net/TCPSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/SilentTcpListener.h"
#include "tests/support/TcpEchoServer.h"
#include "tests/support/TcpSinkServer.h"
#include "win-common/error/WinErrors.h"

namespace {

using QLCOMMON::TCPSocket;
using namespace std::chrono_literals;
using namespace std::string_literals;

// IsReadable never waits: poll it until the peer's bytes or close arrive.
bool WaitReadable(TCPSocket& socket)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!socket.IsReadable()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string ReceiveExactly(TCPSocket& socket, size_t count)
{
    std::string data;
    std::vector<char> buffer(65536);
    while (data.size() < count && WaitReadable(socket)) {
        const int n = socket.Recv(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) {
            break;
        }
        data.append(buffer.data(), static_cast<size_t>(n));
    }
    return data;
}

// The descriptor of this process connected to the given local server port.
int FindDescriptorConnectedTo(uint16_t port)
{
    DIR* folder = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = readdir(folder)) {
        const int fd = atoi(entry->d_name);
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port) {
            found = fd;
        }
    }
    closedir(folder);
    return found;
}

class TCPSocketEcho : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_socket.Open());
        ASSERT_TRUE(m_socket.Connect(m_server.Port()));
        ASSERT_TRUE(m_server.WaitAccepted(1));
    }

    QLTEST::TcpEchoServer m_server;
    TCPSocket m_socket;
};

TEST_F(TCPSocketEcho, SendsAndReceivesThroughTheLocalServer)
{
    const std::string message = "RDP bytes \x00\x01\x02 pass unchanged"s;
    ASSERT_TRUE(m_socket.Send(message.data(), static_cast<int>(message.size())));
    EXPECT_EQ(ReceiveExactly(m_socket, message.size()), message);
    EXPECT_FALSE(m_socket.IsReadable());
}

TEST_F(TCPSocketEcho, OneSenderAndOneReceiverAtOnce)
{
    std::string payload(4UL * 1024 * 1024, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 131 % 251);
    }
    std::thread sender([&] {
        for (size_t offset = 0; offset < payload.size(); offset += 32768) {
            ASSERT_TRUE(m_socket.Send(payload.data() + offset, 32768));
        }
    });
    const std::string echoed = ReceiveExactly(m_socket, payload.size());
    sender.join();
    EXPECT_TRUE(echoed == payload);
}

TEST_F(TCPSocketEcho, DescriptorIsCloseOnExecWithoutSendCoalescing)
{
    const int fd = FindDescriptorConnectedTo(m_server.Port());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    int noDelay = 0;
    socklen_t length = sizeof(noDelay);
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

TEST_F(TCPSocketEcho, OrderlyCloseIsReadableAndReceivesZero)
{
    const QLTEST::LogCapture log;
    m_server.DropConnections(false);
    ASSERT_TRUE(WaitReadable(m_socket));
    char buffer[16];
    EXPECT_EQ(m_socket.Recv(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(log.LinesWith({"level:WARNING", "message : \"recv() failure. result = 0 WSAGetLastError() = "}).size(),
              1u);
}

TEST_F(TCPSocketEcho, ResetIsReportedAsConnectionReset)
{
    m_server.DropConnections(true);
    ASSERT_TRUE(WaitReadable(m_socket));
    char buffer[16];
    EXPECT_LT(m_socket.Recv(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(m_socket.GetLastError(), static_cast<int>(QLCOMMON::WSAECONNRESET));
    // Kept through later successes: the error is only ever replaced.
    QLCOMMON::WinSock::SetLastError(0);
    EXPECT_EQ(m_socket.GetLastError(), static_cast<int>(QLCOMMON::WSAECONNRESET));
}

TEST_F(TCPSocketEcho, SendAfterPeerResetFailsWithoutSignal)
{
    m_server.DropConnections(true);
    ASSERT_TRUE(WaitReadable(m_socket));
    const std::string data(65536, 'x');
    bool sent = true;
    for (int i = 0; i < 4 && sent; ++i) {
        sent = m_socket.Send(data.data(), static_cast<int>(data.size()));
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(m_socket.GetLastError(), static_cast<int>(QLCOMMON::WSAECONNRESET));
}

TEST(TCPSocket, ConnectLogsTheAddressAsAnHttpUrl)
{
    const QLTEST::LogCapture log;
    QLTEST::TcpSinkServer sink;
    TCPSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Connect(sink.Port()));
    const std::string address = "address : \"http://127.0.0.1:" + std::to_string(sink.Port()) + "\"";
    EXPECT_EQ(log.LinesWith({"level:ANNOYING", "message : \"Connect to server\"", address}).size(), 1u);
}

TEST(TCPSocket, InvalidArgumentsAndMissingSocketSendAndReceiveNothing)
{
    const QLTEST::LogCapture log;
    QLTEST::TcpSinkServer sink;
    TCPSocket socket;
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(socket.IsValid());
    EXPECT_FALSE(socket.Send(buffer, 4));
    EXPECT_EQ(socket.Recv(buffer, 4), -1);
    EXPECT_FALSE(socket.Connect(sink.Port()));

    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Connect(sink.Port()));
    EXPECT_FALSE(socket.Send(buffer, 0));
    EXPECT_FALSE(socket.Send(nullptr, 4));
    EXPECT_FALSE(socket.Send(buffer, -1));
    EXPECT_EQ(socket.Recv(buffer, 0), -1);
    EXPECT_EQ(socket.Recv(nullptr, 4), -1);
    ASSERT_TRUE(socket.Send("z", 1));
    ASSERT_TRUE(sink.WaitForBytes(1));
    EXPECT_EQ(sink.Received(), "z");
    EXPECT_EQ(log.LinesWith({"level:WARNING", "send failed,because param or socket invalid"}).size(), 4u);
    EXPECT_EQ(log.LinesWith({"level:WARNING", "receive failed,because param or socket invalid"}).size(), 3u);
    EXPECT_EQ(log.LinesWith({"level:WARNING", "connect to server failed,because socket invalid"}).size(), 1u);
}

TEST(TCPSocket, RefusedConnectKeepsTheSocketAndReportsRefusal)
{
    TCPSocket socket;
    ASSERT_TRUE(socket.Open());
    const QLTEST::RefusingPort refusing;
    EXPECT_FALSE(socket.Connect(refusing.Port()));
    EXPECT_TRUE(socket.IsValid());
    EXPECT_EQ(socket.GetLastError(), static_cast<int>(QLCOMMON::WSAECONNREFUSED));
}

TEST(TCPSocket, FreshObjectTakesTheThreadsErrorOnceAndKeepsIt)
{
    TCPSocket socket;
    QLCOMMON::WinSock::SetLastError(static_cast<int32_t>(QLCOMMON::WSAETIMEDOUT));
    EXPECT_EQ(socket.GetLastError(), static_cast<int>(QLCOMMON::WSAETIMEDOUT));
    QLCOMMON::WinSock::SetLastError(static_cast<int32_t>(QLCOMMON::WSAENOBUFS));
    EXPECT_EQ(socket.GetLastError(), static_cast<int>(QLCOMMON::WSAETIMEDOUT));
}

TEST(TCPSocket, CloseTwiceAndReopen)
{
    QLTEST::TcpEchoServer server;
    TCPSocket socket;
    ASSERT_TRUE(socket.Open());
    socket.Close();
    EXPECT_FALSE(socket.IsValid());
    socket.Close();
    EXPECT_FALSE(socket.IsValid());
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Connect(server.Port()));
    ASSERT_TRUE(socket.Send("ok", 2));
    EXPECT_EQ(ReceiveExactly(socket, 2), "ok");
}

TEST(TCPSocket, ShutdownReleasesABlockedReceiveAndABlockedSend)
{
    // Nobody ever reads or sends on the other side.
    QLTEST::SilentTcpListener listener;
    TCPSocket socket;
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Connect(listener.Port()));
    int received = 1;
    bool sent = true;
    std::thread receiver([&] {
        char buffer[16];
        received = socket.Recv(buffer, sizeof(buffer));
    });
    std::thread sender([&] {
        const std::string block(1 << 20, 'x');
        while (sent) {
            sent = socket.Send(block.data(), static_cast<int>(block.size()));
        }
    });
    std::this_thread::sleep_for(50ms);
    socket.Shutdown();
    receiver.join();
    sender.join();
    EXPECT_EQ(received, 0);
    EXPECT_FALSE(sent);
    EXPECT_TRUE(socket.IsValid());
    socket.Shutdown();
    socket.Close();
    socket.Shutdown();
}

} // namespace
