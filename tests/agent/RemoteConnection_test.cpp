#include "agent/RemoteConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agent/AppMgr.h"
#include "agent/BaseConnection.h"
#include "agent/RemoteConnectionSet.h"
#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "proto/quillora.pb.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/LoopbackTcpServer.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TcpPeerServer.h"
#include "win-common/log/LogHooks.h"

namespace {

using namespace std::chrono_literals;
using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;

// The login as the remote connections see it.
class LoginSession : public QLAGENT::ILoginSession {
public:
    explicit LoginSession(std::string uri) : gatewayUri(std::move(uri)) {}

    bool IsLoggedIn() override { return loggedIn; }
    std::string GetGatewayUri() override { return gatewayUri; }
    std::string GetBaseConnectionId() override { return "base-1"; }
    int32_t CheckSslCert(const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo&, std::wstring* message) override
    {
        *message = checkMessage;
        return checkResult;
    }
    bool OnSslCertError(int32_t result, const std::wstring&) override
    {
        askedAbout = result;
        return false;
    }

    std::string gatewayUri;
    std::atomic<bool> loggedIn{true};
    int32_t checkResult = 0;
    std::wstring checkMessage;
    std::atomic<int32_t> askedAbout{0};
};

// The states the tray programs would be shown, one entry per post.
class Posts : public QLAGENT::IConnectionStatus {
public:
    void PostError(QLCOMMON::ConnectionStatus state, int32_t, const std::wstring&) override
    {
        Push("error " + std::to_string(QLCOMMON::ToWire(state)));
    }
    void PostCleared(QLCOMMON::ConnectionStatus state) override
    {
        Push("cleared " + std::to_string(QLCOMMON::ToWire(state)));
    }
    void PostKeepingError(QLCOMMON::ConnectionStatus state) override
    {
        Push("keeping " + std::to_string(QLCOMMON::ToWire(state)));
    }
    void PostErrorKeepingState(int32_t, const std::wstring&) override { Push("error in the state shown"); }
    void PostPasswordInfo(int32_t, uint32_t) override { Push("password"); }
    void NotifySettingsChanged() override { Push("settings changed"); }

    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 10s, [&] { return m_items.size() >= count; });
    }
    std::vector<std::string> Items()
    {
        std::lock_guard guard(m_lock);
        return m_items;
    }

private:
    void Push(std::string item)
    {
        std::lock_guard guard(m_lock);
        m_items.push_back(std::move(item));
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_items;
};

using PostList = std::vector<std::string>;

QLCOMMON::StartRemoteRequest Request(int32_t port, const std::string& session, uint32_t bitrate = 8000)
{
    return {port, session, "AWSALB=sticky-1", bitrate};
}

ql::Chunk Chunk(const std::string& bytes)
{
    ql::Chunk chunk;
    chunk.set_data(bytes);
    return chunk;
}

// The service's settings, a plain loopback gateway whose token the factory
// knows, the login and status recorders, and the set between them.
class RemoteConnectionTest : public ::testing::Test {
protected:
    RemoteConnectionTest()
    {
        m_settings.SetName("alice@example.com");
        m_factory.CreateBaseConnectionAgent(m_gateway.Uri(), QLCOMMON::ProxyInfo(), "token-1", "base-1", "pc", "group",
                                            "alice@example.com");
    }

    // Starts a connection on another thread, as the base connection's receive
    // thread would; returns the gateway's side of its relay stream.
    std::shared_ptr<GatewayCall> StartInBackground(uint16_t port, const std::string& session, uint32_t bitrate = 8000)
    {
        m_starts.push_back(std::async(std::launch::async, [this, port, session, bitrate] {
            m_set.StartRemoteConnection(Request(port, session, bitrate));
        }));
        auto call = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
        EXPECT_NE(call, nullptr);
        return call;
    }

    // Started and answered by the gateway: relaying.
    std::shared_ptr<GatewayCall> Connect(QLTEST::TcpPeerServer& local, const std::string& session)
    {
        auto call = StartInBackground(local.Port(), session);
        call->Send(Chunk("hello " + session));
        EXPECT_TRUE(local.WaitForBytes(6 + session.size()));
        m_starts.back().get();
        return call;
    }

    bool WaitForCount(std::size_t count)
    {
        for (int i = 0; i < 1000 && m_set.Count() != count; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return m_set.Count() == count;
    }

    QLTEST::LogHookRecorder m_lines;
    QLTEST::LogCapture m_log;
    QLTEST::HookRecorder m_hooks;
    QLAGENT::SettingMgr m_settings;
    LoopbackGateway m_gateway;
    QLCOMMON::GRPCRequestFactory m_factory{QLCOMMON::RootCertificates::GatewayPem(), &QLAGENT::ReadChannelSizes};
    LoginSession m_login{m_gateway.Uri()};
    Posts m_posts;
    std::atomic<bool> m_running{true};
    QLAGENT::RemoteConnectionSet m_set{{&m_login, &m_posts, &m_factory, &m_running, &QLAGENT::ReadRelaySettings,
                                        &QLAGENT::ReadPacing, &QLAGENT::ReadConnectionIdentity,
                                        &QLAGENT::ReadSslErrCancel, QLAGENT::ProxyStore()}};
    std::vector<std::future<void>> m_starts;
};

TEST_F(RemoteConnectionTest, RelaysWithItsSessionAndGoesWhenTheViewerLeaves)
{
    QLTEST::TcpPeerServer local("from the desktop");
    auto call = Connect(local, "remote-1");
    EXPECT_EQ(m_posts.Items(), PostList{"cleared 3"});
    EXPECT_EQ(m_set.Count(), 1u);
    EXPECT_EQ(QLCOMMON::QosMgr::s_currentMaxBitrate, 8000);
    const std::pair<const char*, const char*> metadata[] = {
        {"authorization", "token-1"},
        {"account_name", "alice@example.com"},
        {"base_connection_session_id", "base-1"},
        {"remote_connection_session_id", "remote-1"},
        {"cookie", "AWSALB=sticky-1"},
    };
    for (const auto& [key, value] : metadata) {
        EXPECT_EQ(call->Metadata(key), value) << key;
    }
    ASSERT_TRUE(call->WaitForMessages(1));
    EXPECT_EQ(call->Message<ql::Chunk>(0).data(), "from the desktop");
    EXPECT_FALSE(m_log.LinesWith({"Start remote connection successfully"}).empty());

    // The round-trip answers carry this machine's state.
    auto rtt = m_gateway.WaitForCall(LoopbackGateway::kRTT);
    ASSERT_NE(rtt, nullptr);
    EXPECT_EQ(rtt->Metadata("app_edition"), "standard");
    ql::RTTMeasure ping;
    ping.set_sequenceid("ping-7");
    rtt->Send(ping);
    ASSERT_TRUE(rtt->WaitForMessages(1));
    const auto pong = rtt->Message<ql::RTTMeasure>(0);
    EXPECT_EQ(pong.sequenceid(), "ping-7");
    EXPECT_GT(pong.clientstatus().memory(), 0.0f);
    EXPECT_GT(pong.clientstatus().uptime(), 0u);
    EXPECT_NE(m_gateway.WaitForCall(LoopbackGateway::kCommunicationStatus), nullptr);

    // The viewer leaves: the desktop's side closes, the relay ends, the
    // connection leaves the set and state 2 comes back.
    local.DropConnections(false);
    ASSERT_TRUE(m_posts.WaitFor(2));
    EXPECT_EQ(m_posts.Items(), (PostList{"cleared 3", "cleared 2"}));
    EXPECT_EQ(m_set.Count(), 0u);
    EXPECT_TRUE(call->WaitDone());
    EXPECT_TRUE(rtt->WaitDone());
    EXPECT_TRUE(m_lines.WaitFor({L"then_func()", L"result : 2"}));
    EXPECT_TRUE(m_lines.WaitFor({L"RemoteConnection remove requested."}));
    EXPECT_TRUE(m_lines.WaitFor({L"RemoteConnection Removed."}));
}

TEST_F(RemoteConnectionTest, StateStaysThreeUntilTheLastOfSeveralConnectionsEnds)
{
    QLTEST::TcpPeerServer first;
    QLTEST::TcpPeerServer second;
    QLTEST::TcpPeerServer third;
    auto firstCall = Connect(first, "remote-1");
    auto secondCall = Connect(second, "remote-2");
    auto thirdCall = Connect(third, "remote-3");
    EXPECT_EQ(m_set.Count(), 3u);
    EXPECT_EQ(m_posts.Items(), (PostList{"cleared 3", "cleared 3", "cleared 3"}));

    // Ended from either side: the gateway, the desktop.
    secondCall->Finish(grpc::Status::OK);
    EXPECT_TRUE(second.WaitPeerClosed());
    ASSERT_TRUE(WaitForCount(2));
    first.DropConnections(true);
    ASSERT_TRUE(WaitForCount(1));
    EXPECT_EQ(m_posts.Items().size(), 3u);
    thirdCall->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "gateway going"));
    ASSERT_TRUE(m_posts.WaitFor(4));
    EXPECT_EQ(m_posts.Items().back(), "cleared 2");
    EXPECT_EQ(m_set.Count(), 0u);
}

TEST_F(RemoteConnectionTest, EachStartTellsTheAccountAndApplicationAsTheyStandThen)
{
    QLTEST::TcpPeerServer first;
    auto firstCall = Connect(first, "remote-1");
    auto firstRtt = m_gateway.WaitForCall(LoopbackGateway::kRTT);
    ASSERT_NE(firstRtt, nullptr);
    // Saved while the first connection relays: counted from the next start.
    ASSERT_TRUE(m_settings.SetName("bob@example.com"));
    {
        std::lock_guard guard(m_settings.m_lock);
        m_settings.m_app_edition = "telvanor";
        m_settings.m_app_version = "4.0.1";
        m_settings.m_app_type = "usb";
    }
    QLTEST::TcpPeerServer second;
    auto secondCall = Connect(second, "remote-2");
    auto secondRtt = m_gateway.WaitForCall(LoopbackGateway::kRTT);
    ASSERT_NE(secondRtt, nullptr);

    const struct {
        const char* what;
        std::shared_ptr<GatewayCall> call;
        const char* key;
        const char* value;
    } cases[] = {
        {"first relay", firstCall, "account_name", "alice@example.com"},
        {"first round trips", firstRtt, "account_name", "alice@example.com"},
        {"first round trips", firstRtt, "app_edition", "standard"},
        {"first round trips", firstRtt, "app_version", "1.0"},
        {"first round trips", firstRtt, "app_type", "desktop"},
        {"second relay", secondCall, "account_name", "bob@example.com"},
        {"second round trips", secondRtt, "account_name", "bob@example.com"},
        {"second round trips", secondRtt, "app_edition", "telvanor"},
        {"second round trips", secondRtt, "app_version", "4.0.1"},
        {"second round trips", secondRtt, "app_type", "usb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call->Metadata(c.key), c.value) << c.what << ": " << c.key;
    }
    m_set.RemoveAll();
}

TEST_F(RemoteConnectionTest, LogoutStopsEveryConnectionWithoutStateTwo)
{
    QLTEST::TcpPeerServer first;
    QLTEST::TcpPeerServer second;
    auto firstCall = Connect(first, "remote-1");
    auto secondCall = Connect(second, "remote-2");

    m_login.loggedIn = false;
    m_set.RemoveAll();
    EXPECT_EQ(m_set.Count(), 0u);
    EXPECT_TRUE(firstCall->WaitDone());
    EXPECT_TRUE(secondCall->WaitDone());
    EXPECT_TRUE(first.WaitPeerClosed());
    EXPECT_TRUE(second.WaitPeerClosed());
    // Each relay's own end still asks for its removal, which finds nothing.
    EXPECT_TRUE(m_lines.WaitFor({L"RemoteConnection remove requested."}, 2));
    EXPECT_TRUE(m_lines.LinesWith({L"RemoteConnection Removed."}).empty());
    EXPECT_EQ(m_posts.Items(), (PostList{"cleared 3", "cleared 3"}));
}

TEST_F(RemoteConnectionTest, LogoutCutsAStartShortAndTheConnectionStaysOut)
{
    QLTEST::TcpPeerServer local;
    m_settings.m_grpc_timeout = 60;
    auto call = StartInBackground(local.Port(), "remote-1");
    ASSERT_TRUE(local.WaitAccepted(1));
    ASSERT_TRUE(m_lines.WaitFor({L"Created pipeline threads."}));

    m_login.loggedIn = false;
    m_set.RemoveAll();
    ASSERT_EQ(m_starts.back().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(m_set.Count(), 0u);
    EXPECT_TRUE(call->WaitDone());
    EXPECT_TRUE(m_posts.Items().empty());
    EXPECT_TRUE(m_hooks.ErrorLines().empty());
    EXPECT_TRUE(m_lines.LinesWith({L"DEADLINE_EXCEEDED"}).empty());
}

TEST_F(RemoteConnectionTest, StartReadAfterTheLogoutBeganRelaysNothing)
{
    // The request came in on the base stream between the logout's emptying of
    // the set and its stop of the base connection.
    QLTEST::TcpPeerServer local;
    m_login.loggedIn = false;
    m_set.RemoveAll();

    m_set.StartRemoteConnection(Request(local.Port(), "remote-late", 8000));

    EXPECT_EQ(m_set.Count(), 0u);
    // The start is synchronous: a relay would have opened its stream by now.
    EXPECT_EQ(m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection, 500ms), nullptr);
    EXPECT_TRUE(local.Received().empty());
    EXPECT_TRUE(m_posts.Items().empty());
}

TEST_F(RemoteConnectionTest, LocalPortWithNothingListeningFailsTheStartAndLeavesNothing)
{
    QLTEST::RefusingPort refusing;
    m_set.StartRemoteConnection(Request(refusing.Port(), "remote-1"));
    const auto errors = m_hooks.ErrorLinesWith(L"021-002");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"port : " + std::to_wstring(refusing.Port())), std::wstring::npos);
    EXPECT_EQ(m_set.Count(), 0u);
    EXPECT_TRUE(m_posts.Items().empty());
    // The gateway learns of it from the ended stream.
    auto call = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->WaitDone());
}

// With every descriptor in use, a relay cannot reach the desktop's port; the
// failure still reaches the service's log file with its reference code.
TEST_F(RemoteConnectionTest, RelayWithoutAFreeDescriptorFailsWithACodedLogLine)
{
#if defined(__SANITIZE_ADDRESS__)
    // The build with the address and undefined-behaviour checkers: the check of
    // an object's dynamic type opens a pipe when it first meets a vtable, and
    // takes the object for a wrong type when it cannot, so it cannot run in a
    // process without a free descriptor. The other builds run this test.
    GTEST_SKIP() << "the undefined-behaviour checker needs descriptors of its own";
#endif
    QLCOMMON::SetErrorHook(&QLAGENT::AppMgr::WriteErrorLine);
    QLTEST::TcpPeerServer first;
    auto firstCall = Connect(first, "remote-1");
    QLTEST::TcpPeerServer second;
    {
        const QLTEST::DescriptorShortage shortage;
        m_set.StartRemoteConnection(Request(second.Port(), "remote-2"));
    }
    QLCOMMON::SetErrorHook(nullptr);
    const auto lines = m_log.LinesWith({"021-001", "10024"});
    ASSERT_EQ(lines.size(), 1u) << "the report of the socket that could not be made";
    EXPECT_NE(lines[0].find("level:ERROR"), std::string::npos) << lines[0];
    EXPECT_EQ(m_set.Count(), 1u) << "the relay that runs goes on";
    EXPECT_EQ(m_posts.Items(), PostList{"cleared 3"});
}

// Every byte value, many times over: more than one Chunk and more than one
// socket read.
std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + seed) % 256);
    }
    return bytes;
}

std::string AllChunks(const GatewayCall& call)
{
    std::string bytes;
    for (std::size_t i = 0; i < call.MessageCount(); ++i) {
        bytes += call.Message<ql::Chunk>(i).data();
    }
    return bytes;
}

// A gateway that answers only after the wait: the start is reported as failed,
// yet the relay carries the session both ways, byte for byte, and its end
// takes the connection out of the set without any state.
TEST_F(RemoteConnectionTest, SilentGatewayFailsTheStartButTheRelayCarriesTheSession)
{
    // The desktop speaks first, as on many ports.
    const std::string fromDesktop = Pattern(200000, 7);
    QLTEST::TcpPeerServer local(fromDesktop);
    m_settings.m_grpc_timeout = 1;
    auto call = StartInBackground(local.Port(), "remote-1");
    m_starts.back().get();
    EXPECT_FALSE(
        m_lines.LinesWith({L"Disconnected ql-gateway. (GRPCCODE::DEADLINE_EXCEEDED)", L"ql-agent-000-003"}).empty());
    EXPECT_FALSE(m_lines.LinesWith({L"Remote Connection Failed.", L"ref_code : 194"}).empty());
    EXPECT_EQ(m_set.Count(), 1u);

    const std::string fromViewer = Pattern(150000, 3);
    call->Send(Chunk(fromViewer.substr(0, 100000)));
    call->Send(Chunk(fromViewer.substr(100000)));
    ASSERT_TRUE(local.WaitForBytes(fromViewer.size()));
    EXPECT_EQ(local.Received(), fromViewer);
    for (int i = 0; i < 1000 && AllChunks(*call).size() < fromDesktop.size(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(AllChunks(*call), fromDesktop);
    EXPECT_FALSE(call->WaitDone(0ms));

    // The viewer leaves: the relay ends and the connection goes.
    call->Finish(grpc::Status::OK);
    EXPECT_TRUE(local.WaitPeerClosed());
    ASSERT_TRUE(WaitForCount(0));
    EXPECT_TRUE(m_lines.WaitFor({L"RemoteConnection Removed."}));
    EXPECT_TRUE(m_posts.Items().empty());
}

// The relay kept after a silent gateway is still the logout's to end.
TEST_F(RemoteConnectionTest, LogoutEndsARelayWhoseGatewayKeptSilent)
{
    QLTEST::TcpPeerServer local;
    m_settings.m_grpc_timeout = 1;
    auto call = StartInBackground(local.Port(), "remote-1");
    m_starts.back().get();
    ASSERT_EQ(m_set.Count(), 1u);

    m_login.loggedIn = false;
    m_set.RemoveAll();
    EXPECT_EQ(m_set.Count(), 0u);
    EXPECT_TRUE(call->WaitDone());
    EXPECT_TRUE(local.WaitPeerClosed());
    EXPECT_TRUE(m_posts.Items().empty());
}

TEST_F(RemoteConnectionTest, RelayThatEndsRightAtTheStartLeavesNoConnectionBehind)
{
    // The desktop closes as soon as it is reached, while the gateway answers at once.
    QLTEST::LoopbackTcpServer closing([](int) {});
    auto call = StartInBackground(closing.Port(), "remote-1");
    call->Send(Chunk("hello"));
    m_starts.back().get();
    ASSERT_TRUE(WaitForCount(0));
    // Either the relay ended before the gateway's answer came (no state at all)
    // or after state 3, which state 2 then takes back.
    if (!m_posts.Items().empty()) {
        ASSERT_TRUE(m_posts.WaitFor(2));
        EXPECT_EQ(m_posts.Items(), (PostList{"cleared 3", "cleared 2"}));
    }
    EXPECT_TRUE(call->WaitDone());
}

TEST_F(RemoteConnectionTest, CertificatePreCheckFailuresEndTheStartBeforeAnyCall)
{
    m_login.gatewayUri = "https://gateway.example:443";
    struct Case {
        int32_t result;
        const wchar_t* message;
        const wchar_t* errorCode; // reported through the error hook, or
        int noticeNumber;         // shown to the user with a text of its own
    };
    const Case cases[] = {
        {1, L"", L"000-003", 0},       {5, L"", L"000-003", 0},   {6, L"garbage", L"019_016-004", 0},
        {6, L"99", L"019_016-004", 0}, {6, L"503", nullptr, 147}, {7, L"", nullptr, 144},
        {8, L"", nullptr, 145},        {9, L"", nullptr, 194},    {10, L"", L"006_011-001", 0},
        {2, L"", L"000-002", 0},       {4, L"", L"000-002", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        QLTEST::HookRecorder recorder;
        m_login.checkResult = c.result;
        m_login.checkMessage = c.message;
        m_set.StartRemoteConnection(Request(3389, "remote-1"));
        if (c.errorCode != nullptr) {
            EXPECT_EQ(recorder.ErrorLines().size(), 1u);
            EXPECT_EQ(recorder.ErrorLinesWith(c.errorCode).size(), 1u);
        } else {
            ASSERT_EQ(recorder.Notices().size(), 1u);
            EXPECT_EQ(recorder.Notices()[0].first, c.noticeNumber);
        }
    }
    EXPECT_FALSE(
        m_lines.LinesWith({L"Remote Connection Timed out.", L"ql-agent-013-001", L"serverUri : \"gateway.example\""})
            .empty());
    EXPECT_FALSE(m_lines.LinesWith({L"HTTP Response Error.", L"serverErrorCode : 503"}).empty());

    // A user who chose to be asked is asked, and a refusal reports nothing more.
    m_settings.m_enable_ssl_err_cancel = true;
    QLTEST::HookRecorder recorder;
    m_login.checkResult = 3;
    m_set.StartRemoteConnection(Request(3389, "remote-1"));
    EXPECT_EQ(m_login.askedAbout, 3);
    EXPECT_TRUE(recorder.ErrorLines().empty());

    EXPECT_EQ(m_set.Count(), 0u);
    EXPECT_TRUE(m_posts.Items().empty());
    EXPECT_TRUE(m_gateway.Calls().empty());
}

TEST_F(RemoteConnectionTest, BaseConnectionHandsStartRemoteRequestsToTheSet)
{
    QLTEST::TcpPeerServer local;
    QLAGENT::BaseConnection base{nullptr, &m_posts, &m_factory,
                                 &m_set,  nullptr,  QLAGENT::StoreBaseConnectionSettings()};
    auto starting = std::async(std::launch::async,
                               [&] { base.Start(m_gateway.Uri(), "token-1", QLCOMMON::ProxyInfo(), "base-1"); });
    auto baseCall = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(baseCall, nullptr);
    ql::AgentBaseConnectionResponse startRemote;
    startRemote.set_dstport(local.Port());
    startRemote.set_stickysession("AWSALB=sticky-1");
    startRemote.set_remoteconnectionsessionid("remote-9");
    startRemote.set_maxbitrate(4294967295u);
    baseCall->Send(startRemote);
    auto call = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Metadata("remote_connection_session_id"), "remote-9");
    call->Send(Chunk("hi"));
    EXPECT_TRUE(local.WaitForBytes(2));
    starting.get();
    ASSERT_TRUE(WaitForCount(1));
    EXPECT_EQ(QLCOMMON::QosMgr::s_currentMaxBitrate, -1);
    base.Stop();
    m_set.RemoveAll();
}

} // namespace
