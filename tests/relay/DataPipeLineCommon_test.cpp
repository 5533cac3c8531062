#include "win-common/relay/DataPipeLineCommon.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "proto/quillora.pb.h"
#include "tests/grpc/GatewayFixture.h"
#include "tests/relay/FakeClockQos.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/LoopbackTcpServer.h"
#include "tests/support/SilentTcpListener.h"
#include "tests/support/TcpEchoServer.h"
#include "tests/support/TcpPeerServer.h"
#include "win-common/error/QLException.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/net/TCPSocket.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/util/AgentRoleSwitches.h"

namespace {

using namespace std::chrono_literals;
using QLCOMMON::DataPipeLineCommon;

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

ql::Chunk Chunk(const std::string& bytes)
{
    ql::Chunk chunk;
    chunk.set_data(bytes);
    return chunk;
}

// The results the pipeline hands its owner, with the thread that handed each.
class Results {
public:
    DataPipeLineCommon::ResultHandler Handler()
    {
        return [this](DataPipeLineCommon::Result result) {
            std::lock_guard guard(m_lock);
            m_codes.push_back(result.code);
            m_threads.push_back(std::this_thread::get_id());
            m_changed.notify_all();
        };
    }
    // The one result, once it came; -1000 when none came in time.
    int32_t Wait()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 10s, [&] { return !m_codes.empty(); }) ? m_codes.front() : -1000;
    }
    std::size_t Count()
    {
        std::lock_guard guard(m_lock);
        return m_codes.size();
    }
    std::thread::id Thread()
    {
        std::lock_guard guard(m_lock);
        return m_threads.empty() ? std::thread::id() : m_threads.front();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int32_t> m_codes;
    std::vector<std::thread::id> m_threads;
};

class DataPipeLineTest : public GatewayFixture {
protected:
    // Connects the local socket to the port and starts the relay on a new stream.
    void Start(uint16_t port)
    {
        ASSERT_TRUE(m_socket.Open());
        ASSERT_TRUE(m_socket.Connect(port));
        m_pipeline.Start(StartRemote(), &m_socket, &m_qos, m_results.Handler());
    }

    // Every chunk's bytes that the gateway has received, once there are count.
    std::string GatewayReceived(std::size_t count, std::size_t* largest = nullptr)
    {
        std::string bytes;
        std::size_t messages = 0;
        while (bytes.size() < count && m_remoteCall->WaitForMessages(messages + 1)) {
            for (; messages < m_remoteCall->MessageCount(); ++messages) {
                const std::string data = m_remoteCall->Message<ql::Chunk>(messages).data();
                if (largest != nullptr) {
                    *largest = std::max(*largest, data.size());
                }
                bytes += data;
            }
        }
        return bytes;
    }

    // Stops on another thread; false when the stop did not come back in time.
    bool StopsPromptly()
    {
        auto stopped = std::async(std::launch::async, [this] { m_pipeline.Stop(); });
        return stopped.wait_for(10s) == std::future_status::ready;
    }

    QLTEST::LogHookRecorder m_lines;
    QLCOMMON::SettingCommon m_settings;
    QLTEST::FakeClockQos m_qos;
    QLCOMMON::TCPSocket m_socket;
    Results m_results;
    DataPipeLineCommon m_pipeline{&QLAGENT::ReadRelaySettings};
};

TEST_F(DataPipeLineTest, RelaysSeveralMebibytesBothWaysAtOnceByteExact)
{
    const std::string fromLocal = RandomBytes(6 << 20, 1);
    const std::string fromGateway = RandomBytes(6 << 20, 2);
    QLTEST::TcpPeerServer local(fromLocal);
    Start(local.Port());
    for (std::size_t offset = 0; offset < fromGateway.size(); offset += 50000) {
        m_remoteCall->Send(Chunk(fromGateway.substr(offset, 50000)));
    }
    EXPECT_TRUE(m_pipeline.WaitGatewayConnect(nullptr));

    std::size_t largest = 0;
    const std::string atGateway = GatewayReceived(fromLocal.size(), &largest);
    ASSERT_TRUE(local.WaitForBytes(fromGateway.size()));
    EXPECT_TRUE(atGateway == fromLocal);
    EXPECT_TRUE(local.Received() == fromGateway);
    EXPECT_LE(largest, 32768u);

    m_pipeline.Stop();
    EXPECT_EQ(m_results.Wait(), 0);
    EXPECT_EQ(m_results.Count(), 1u);
    EXPECT_NE(m_results.Thread(), std::this_thread::get_id());
    EXPECT_TRUE(m_remoteCall->WaitDone());
    EXPECT_TRUE(m_remoteCall->Cancelled());
}

TEST_F(DataPipeLineTest, EveryByteIsItsOwnChunkWithoutADividingSize)
{
    m_settings.m_dividing_size = 0;
    QLTEST::TcpPeerServer local("hello");
    Start(local.Port());
    EXPECT_EQ(GatewayReceived(5), "hello");
    EXPECT_EQ(m_remoteCall->MessageCount(), 5u);
}

TEST_F(DataPipeLineTest, EitherSideEndingEndsTheRelayWithItsCode)
{
    struct Case {
        const char* name;
        int32_t code;
        const wchar_t* line;
    };
    const Case cases[] = {
        {"local server closes", 2, L"ql-client-win-900-003"},
        {"local server resets", 4, L"ql-client-win-900-004"},
        {"gateway ends the stream", 11, L"ql-client-win-900-011"},
        {"gateway fails the stream", 11, L"grpc_code : -95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLTEST::TcpPeerServer local;
        DataPipeLineCommon relay(&QLAGENT::ReadRelaySettings);
        Results ended;
        QLCOMMON::TCPSocket connection;
        ASSERT_TRUE(connection.Open());
        ASSERT_TRUE(connection.Connect(local.Port()));
        ASSERT_TRUE(local.WaitAccepted(1));
        relay.Start(StartRemote(), &connection, &m_qos, ended.Handler());
        switch (c.code) {
        case 2:
        case 4:
            local.DropConnections(c.code == 4);
            break;
        default:
            m_remoteCall->Finish(c.line[0] == L'g' ? grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone")
                                                   : grpc::Status::OK);
            // The local server is told: its connection closes.
            EXPECT_TRUE(local.WaitPeerClosed());
            break;
        }
        EXPECT_EQ(ended.Wait(), c.code);
        EXPECT_TRUE(m_remoteCall->WaitDone());
        relay.Stop();
        EXPECT_EQ(ended.Count(), 1u);
        EXPECT_FALSE(m_lines.LinesWith({c.line}).empty());
    }
}

TEST_F(DataPipeLineTest, SendToALocalServerThatStoppedReadingGivesWayToAStop)
{
    QLTEST::SilentTcpListener stalled;
    Start(stalled.Port());
    // Far more than the kernel's buffers and the relay's buffer hold.
    const std::string block(512 << 10, 'z');
    for (int i = 0; i < 48; ++i) {
        m_remoteCall->Send(Chunk(block));
    }
    ASSERT_TRUE(m_pipeline.WaitGatewayConnect(nullptr));
    // Time to fill them all, so that the relay waits in its send to the local server.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(StopsPromptly());
    EXPECT_EQ(m_results.Wait(), 0);
}

TEST_F(DataPipeLineTest, PacingDelayGivesWayToAStop)
{
    const int32_t savedBitrate = QLCOMMON::QosMgr::s_currentMaxBitrate;
    QLCOMMON::AgentRoleSwitches::s_relayPacing = 1;
    QLCOMMON::QosMgr::s_currentMaxBitrate = 1; // 125 bytes a second
    m_settings.m_qos_record_time = 1000;
    // What the gateway sends comes back from the local server as the reads to pace.
    QLTEST::TcpEchoServer echo;
    Start(echo.Port());
    m_remoteCall->Send(Chunk("a"));
    ASSERT_EQ(GatewayReceived(1), "a");
    // One second later 4096 bytes more: 32 times the limit, a delay of many seconds.
    m_qos.seconds += 1;
    m_remoteCall->Send(Chunk(std::string(4096, 'b')));
    EXPECT_TRUE(m_lines.WaitFor({L"CalcDelay", L"\"increase\""}));

    const bool stopped = StopsPromptly();
    QLCOMMON::AgentRoleSwitches::s_relayPacing = 0;
    QLCOMMON::QosMgr::s_currentMaxBitrate = savedBitrate;
    ASSERT_TRUE(stopped);
    EXPECT_EQ(m_results.Wait(), 0);
}

TEST_F(DataPipeLineTest, GatewayConnectWaitEndsOnFirstBytesTimeCancelOrStop)
{
    QLTEST::TcpPeerServer local;
    m_settings.m_grpc_timeout = 0; // counts as one second
    Start(local.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_pipeline.WaitGatewayConnect(nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(m_pipeline.WaitGatewayConnect([] { return true; }));

    m_settings.m_grpc_timeout = 20;
    auto answered = std::async(std::launch::async, [this] { return m_pipeline.WaitGatewayConnect(nullptr); });
    m_remoteCall->Send(Chunk("first"));
    EXPECT_TRUE(answered.get());
    EXPECT_TRUE(m_lines.LinesWith({L"check timeout connect to ql-gateway"}).empty()); // written to the log file only

    DataPipeLineCommon unanswered(&QLAGENT::ReadRelaySettings);
    QLCOMMON::TCPSocket connection;
    ASSERT_TRUE(connection.Open());
    ASSERT_TRUE(connection.Connect(local.Port()));
    unanswered.Start(StartRemote(), &connection, &m_qos, m_results.Handler());
    auto waiting = std::async(std::launch::async, [&] { return unanswered.WaitGatewayConnect(nullptr); });
    unanswered.Stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
}

TEST_F(DataPipeLineTest, ChunkLargerThanTheBufferEndsTheRelayAtOnce)
{
    QLTEST::TcpPeerServer local;
    ASSERT_TRUE(m_socket.Open());
    ASSERT_TRUE(m_socket.Connect(local.Port()));
    auto request = StartRemote(); // its channel takes the default message size
    m_settings.m_grpc_recv_buf_size = 1000;
    m_pipeline.Start(request, &m_socket, &m_qos, m_results.Handler());
    m_remoteCall->Send(Chunk(std::string(5000, 'x')));
    EXPECT_EQ(m_results.Wait(), 10);
    EXPECT_EQ(m_lines.LinesWith({L"Add data error.", L"ql-client-win-900-010", L"size : 5000"}).size(), 1u);
}

TEST_F(DataPipeLineTest, StartRefusesMissingPartsAndBuffersItCannotHave)
{
    QLTEST::TcpPeerServer local;
    ASSERT_TRUE(m_socket.Open());
    ASSERT_TRUE(m_socket.Connect(local.Port()));
    auto request = StartRemote();
    const std::function<void()> refused[] = {
        [&] { m_pipeline.Start(nullptr, &m_socket, &m_qos, m_results.Handler()); },
        [&] { m_pipeline.Start(request, nullptr, &m_qos, m_results.Handler()); },
        [&] { m_pipeline.Start(request, &m_socket, nullptr, m_results.Handler()); },
        [&] { m_pipeline.Start(request, &m_socket, &m_qos, nullptr); },
    };
    for (const auto& start : refused) {
        EXPECT_THROW(start(), std::invalid_argument);
    }
    for (const auto& [member, name] : {std::pair{&QLCOMMON::SettingCommon::m_grpc_recv_buf_size, L"m_gateway_buffer"},
                                       std::pair{&QLCOMMON::SettingCommon::m_grpc_send_buf_size, L"m_tcp_buffer"}}) {
        SCOPED_TRACE(name);
        m_settings.*member = -1;
        try {
            m_pipeline.Start(request, &m_socket, &m_qos, m_results.Handler());
            ADD_FAILURE() << "started";
        } catch (const QLCOMMON::QLException& e) {
            EXPECT_EQ(e.GetId(), QLCOMMON::TEXTID_NO_MEMORY);
        }
        EXPECT_EQ(m_lines.LinesWith({L"Memory allocation error.", name}).size(), 1u);
        m_settings.*member = 1048576;
    }
    // Nothing runs: stops return at once, and no result is ever handed.
    m_pipeline.Stop();
    m_pipeline.Stop();
    EXPECT_EQ(m_results.Count(), 0u);
}

TEST(DataPipeLineWithoutSettings, StartIsRefused)
{
    QLTEST::TcpPeerServer local;
    QLCOMMON::TCPSocket socket;
    QLCOMMON::QosMgr qos;
    DataPipeLineCommon pipeline(&QLAGENT::ReadRelaySettings);
    ASSERT_EQ(QLCOMMON::SettingCommon::s_instance, nullptr);
    ASSERT_TRUE(socket.Open());
    ASSERT_TRUE(socket.Connect(local.Port()));
    QLTEST::LoopbackGateway gateway;
    QLCOMMON::GRPCRequestFactory factory;
    factory.CreateBaseConnectionAgent(gateway.Uri(), QLCOMMON::ProxyInfo(), "t", "b", "n", "g", "a");
    auto request = factory.CreateRemoteConnectionAgent(QLCOMMON::ProxyInfo(), "AWSALB=c", "b", "r", "a");
    EXPECT_THROW(pipeline.Start(request, &socket, &qos, [](DataPipeLineCommon::Result) {}), std::invalid_argument);
}

TEST_F(DataPipeLineTest, ManyStopsAtOnceJoinTheSupervisorOnce)
{
    QLTEST::TcpPeerServer local;
    Start(local.Port());
    std::vector<std::thread> stoppers;
    stoppers.reserve(6);
    for (int i = 0; i < 6; ++i) {
        stoppers.emplace_back([this, i] { i % 2 == 0 ? m_pipeline.Stop() : m_pipeline.JoinSupervisor(); });
    }
    m_pipeline.SetStopRequested(true);
    for (std::thread& stopper : stoppers) {
        stopper.join();
    }
    EXPECT_EQ(m_results.Count(), 1u);
    EXPECT_EQ(m_results.Wait(), 0);
}

} // namespace
