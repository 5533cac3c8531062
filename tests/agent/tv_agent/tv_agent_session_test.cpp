// The service program in whole sessions on loopback: it logs in to a login
// server, holds its base stream to a gateway, relays a connection that the
// gateway opens to a local port byte for byte, tells a tray program each
// state with its text, and stops on SIGTERM with every part shut down.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include <grpcpp/support/status.h>

#include "proto/quillora.pb.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/AgentSettingsFile.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoginServer.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/StatusPipeClient.h"
#include "tests/support/TcpEchoServer.h"

namespace {

using QLTEST::AgentProcess;
using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;

constexpr char kName[] = "alice@example.com";
constexpr char kPass[] = "pw-Quokka-7731";
constexpr char kToken[] = "tok-5f1c9e07";
constexpr char kCookie[] = "AWSALB=sticky-session-1";

ql::Chunk Chunk(const std::string& bytes)
{
    ql::Chunk chunk;
    chunk.set_data(bytes);
    return chunk;
}

// Bytes that say where in the stream they stand: the little-endian numbers of
// successive 32-bit words, so that a lost, doubled or moved piece shows.
std::string Pattern(size_t offset, size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        const size_t at = offset + i;
        bytes[i] = static_cast<char>((at / 4) >> (8 * (at % 4)));
    }
    return bytes;
}

// The first line of `lines` that the text does not hold after the ones before it.
std::string FirstMissingInOrder(const std::string& text, std::initializer_list<const char*> lines)
{
    size_t from = 0;
    for (const char* line : lines) {
        from = text.find(line, from);
        if (from == std::string::npos) {
            return line;
        }
        from += std::string(line).size();
    }
    return "";
}

// What the gateway's side of a relay call has received so far, gathered as it comes.
class Received {
public:
    explicit Received(const GatewayCall& call) : m_call(call) {}

    const std::string& Bytes()
    {
        for (; m_taken < m_call.MessageCount(); ++m_taken) {
            m_bytes += m_call.Message<ql::Chunk>(m_taken).data();
        }
        return m_bytes;
    }

private:
    const GatewayCall& m_call;
    size_t m_taken = 0;
    std::string m_bytes;
};

// A copy of tv_agent whose settings file holds the account and the loopback
// login server, which sends it to the loopback gateway; an echo server stands
// for the desktop's port.
class TvAgentSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_login.Accept(kToken, m_gateway.Uri(), {{"passwordChangedAt", 1700000000}, {"oldPasswordPeriod", 90}});
        // Retries one second apart, so that a test can let a login fail first.
        QLTEST::WriteAgentSettings(m_folder.Folder(),
                                   "LogLevel = 5\nAutoLogin = 1\nCheckLocalServer = 0\nWaitReconnectSec = 0\n"
                                   "QLCoreAPIUri = " +
                                       m_login.BaseUrl(),
                                   kName, kPass);
    }

    std::unique_ptr<AgentProcess> Start()
    {
        auto agent = std::make_unique<AgentProcess>(
            m_folder.Program(), std::vector<std::string>{"/service", "/service_id", m_folder.ServiceId()},
            m_folder.Environment({"NOTIFY_SOCKET=" + m_systemd.Path()}));
        EXPECT_EQ(m_systemd.Receive(20000), "READY=1");
        return agent;
    }

    // The base stream of the login, checked to carry the login's token and account.
    std::shared_ptr<GatewayCall> BaseStream()
    {
        auto base = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection, StatusPipeClient::kWait);
        if (base != nullptr) {
            EXPECT_EQ(base->Metadata("authorization"), kToken);
            EXPECT_EQ(base->Metadata("account_name"), kName);
        }
        return base;
    }

    // Has the agent open a relay to the echo server; the gateway's side of it.
    std::shared_ptr<GatewayCall> OpenRelay(GatewayCall& base, const std::string& session)
    {
        ql::AgentBaseConnectionResponse start;
        start.set_dstport(m_echo.Port());
        start.set_stickysession(kCookie);
        start.set_remoteconnectionsessionid(session);
        start.set_maxbitrate(1000000);
        base.Send(start);
        auto relay = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
        if (relay != nullptr) {
            EXPECT_EQ(relay->Metadata("authorization"), kToken);
            EXPECT_EQ(relay->Metadata("remote_connection_session_id"), session);
            EXPECT_EQ(relay->Metadata("cookie"), kCookie);
        }
        return relay;
    }

    // Sends pieces of these sizes through the relay; true when exactly the
    // same bytes came back, in order.
    static bool RoundTrip(GatewayCall& relay, Received& received, std::initializer_list<size_t> sizes)
    {
        std::string sent = received.Bytes();
        for (size_t size : sizes) {
            const std::string piece = Pattern(sent.size(), size);
            relay.Send(Chunk(piece));
            sent += piece;
        }
        const bool complete = QLTEST::Eventually([&] { return received.Bytes().size() >= sent.size(); });
        const std::string& back = received.Bytes();
        const auto differ = std::mismatch(sent.begin(), sent.end(), back.begin(), back.end());
        EXPECT_TRUE(complete && back == sent)
            << "sent " << sent.size() << " bytes, " << back.size() << " came back, the first difference at "
            << (differ.first - sent.begin());
        return complete && back == sent;
    }

    // Stops the agent as systemd does and returns its log. Exit status 0 comes
    // only from the clean path, where every thread was joined; the stop
    // bound's forced exit ends with 1 and says so in the log.
    std::string StopAndLog(AgentProcess& agent)
    {
        agent.Signal(SIGTERM);
        EXPECT_EQ(m_systemd.Receive(), "STOPPING=1");
        EXPECT_EQ(agent.Wait(), 0);
        std::string log = m_folder.Log();
        EXPECT_NE(log.find("AppMgr stop requested."), std::string::npos);
        EXPECT_EQ(log.find("tv-agent did not stop in time"), std::string::npos);
        EXPECT_EQ(log.find(kPass), std::string::npos) << "the password reached the log";
        EXPECT_EQ(log.find(kToken), std::string::npos) << "the token reached the log";
        return log;
    }

    using StatusPipeClient = QLTEST::StatusPipeClient;

    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    QLTEST::DatagramReceiver m_systemd{(m_folder.Scratch() / "notify").string()};
    QLTEST::LoginServer m_login;
    LoopbackGateway m_gateway;
    QLTEST::TcpEchoServer m_echo;
};

TEST_F(TvAgentSessionTest, SessionShowsEachStateToTheTrayAndRelaysExactly)
{
    // The login server is busy at first: the agent keeps trying, and every
    // try shows the tray the server's refusal.
    m_login.Refuse(400, "281", "Login server busy");
    auto agent = Start();
    StatusPipeClient tray(m_folder.ServiceId());
    ASSERT_TRUE(tray.Connected());
    const auto busy = tray.NextMatching([](const auto& state) { return state.errorFlag == 1; });
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->status, 1);
    EXPECT_EQ(busy->refNumber, 281);
    EXPECT_EQ(busy->text, L"Login server busy");

    // Once the server takes the login, the base stream opens with its token
    // and the tray sees the agent connected with the account's password age,
    // the error gone.
    m_login.Accept(kToken, m_gateway.Uri(), {{"passwordChangedAt", 1700000000}, {"oldPasswordPeriod", 90}});
    auto base = BaseStream();
    ASSERT_NE(base, nullptr);
    const auto connected =
        tray.NextMatching([](const auto& state) { return state.status == 2 && state.oldPasswordPeriod == 90; });
    ASSERT_TRUE(connected.has_value());
    EXPECT_EQ(connected->passwordChangedAt, 1700000000);
    EXPECT_EQ(connected->errorFlag, 0);
    EXPECT_EQ(connected->refNumber, 0);
    EXPECT_EQ(connected->text, L"");
    const auto requests = m_login.Requests();
    ASSERT_GE(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.body.value("authData", nlohmann::json()),
                  (nlohmann::json{{"userName", kName}, {"userPassword", kPass}}));
    }

    // The gateway opens a relay to the desktop's port: the first bytes that
    // reach the agent make the state 3, and everything comes back as it went.
    auto relay = OpenRelay(*base, "remote-1");
    ASSERT_NE(relay, nullptr);
    Received received(*relay);
    ASSERT_TRUE(RoundTrip(*relay, received, {1}));
    const auto relaying = tray.NextWithStatus(3);
    ASSERT_TRUE(relaying.has_value());
    EXPECT_EQ(relaying->errorFlag, 0);
    EXPECT_EQ(relaying->text, L"");
    EXPECT_TRUE(m_echo.WaitAccepted(1));
    EXPECT_TRUE(RoundTrip(*relay, received, {2, 3, 1000, 32767, 32768, 32769, 65536, 1000000, 7}));

    // The viewer leaves: the relay ends and the agent is back to state 2.
    relay->Finish(grpc::Status::OK);
    EXPECT_TRUE(relay->WaitDone());
    const auto idle = tray.NextWithStatus(2);
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle->errorFlag, 0);
    EXPECT_EQ(idle->text, L"");

    // The gateway ends the base stream as when another agent takes the
    // account over: the agent logs out and shows why.
    base->Finish(grpc::Status(grpc::StatusCode::CANCELLED, "taken over"));
    const auto disconnected = tray.NextWithStatus(0);
    ASSERT_TRUE(disconnected.has_value());
    EXPECT_EQ(disconnected->errorFlag, 1);
    EXPECT_EQ(disconnected->refNumber, 1911);
    EXPECT_FALSE(disconnected->text.empty());

    const std::string log = StopAndLog(*agent);
    EXPECT_TRUE(tray.ClosedByService());
    EXPECT_EQ(FirstMissingInOrder(log, {"tv-agent started.", "Login begin.", "Login end.", "Login begin.",
                                        "Start base connection successfully", "Login end.",
                                        "Start remote connection successfully", "Remote connection stopped",
                                        "Logout end.", "Login logout msg loop end.", "tv-agent closed."}),
              "")
        << log;
}

TEST_F(TvAgentSessionTest, StopWhileRelayingEndsTheRelayAndTheSession)
{
    auto agent = Start();
    auto base = BaseStream();
    ASSERT_NE(base, nullptr);
    auto relay = OpenRelay(*base, "remote-2");
    ASSERT_NE(relay, nullptr);
    Received received(*relay);
    ASSERT_TRUE(RoundTrip(*relay, received, {4096, 1000000}));

    const std::string log = StopAndLog(*agent);
    EXPECT_TRUE(relay->WaitDone());
    EXPECT_TRUE(base->WaitDone());
    EXPECT_EQ(
        FirstMissingInOrder(log, {"Start remote connection successfully", "Logout begin.", "Remote connection stopped",
                                  "Base connection stopped", "Logout end.", "tv-agent closed."}),
        "")
        << log;
}

} // namespace
