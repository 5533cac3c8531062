#include "agent/BaseConnection.h"

#include <gtest/gtest.h>

#include <google/protobuf/empty.pb.h>
#include <grpcpp/support/status.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "agent/Authentication.h"
#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "agent/StoreLoginSettings.h"
#include "proto/quillora.pb.h"
#include "tests/support/Eventually.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/SettingsCryptoVectors.h"
#include "tests/support/SimulatedClock.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/error/Exception.h"
#include "win-common/log/LogHooks.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/StringUtils.h"
#include "win-common/tls/SslCertChecker.h"

namespace {

using namespace std::chrono_literals;
using QLTEST::LoopbackGateway;

constexpr auto kWait = 10s;

// Values handed over from the threads of the connection, waited for by the test.
template <class T>
class Inbox {
public:
    void Push(T value)
    {
        std::lock_guard guard(m_lock);
        m_items.push_back(std::move(value));
        m_changed.notify_all();
    }
    // True once count values have come (false after kWait).
    bool WaitFor(std::size_t count) const
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, kWait, [&] { return m_items.size() >= count; });
    }
    std::vector<T> Items() const
    {
        std::lock_guard guard(m_lock);
        return m_items;
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<T> m_items;
};

// The login loop as the connection sees it: the codes it was sent.
class LoginMessages : public QLAGENT::ILoginMessages {
public:
    int32_t SendMsg(int32_t code) override
    {
        codes.Push(code);
        return 1;
    }
    bool IsLoggedIn() override { return loggedIn; }

    Inbox<int32_t> codes;
    std::atomic<bool> loggedIn{true};
};

// The posts as short lines: "connected", "error <state> <number>" for a new
// error, "keeping <state> <number>" for a post with the remembered one.
std::vector<std::string> Seen(const QLTEST::StatusRecorder& status)
{
    std::vector<std::string> lines;
    for (const auto& post : status.Posts()) {
        if (post.newError) {
            lines.push_back("error " + std::to_string(post.state) + " " + std::to_string(post.number));
        } else if (post.state == 2 && post.errorFlag == 0) {
            lines.push_back("connected");
        } else {
            lines.push_back("keeping " + std::to_string(post.state) + " " + std::to_string(post.number));
        }
    }
    return lines;
}

bool WaitForPosts(const QLTEST::StatusRecorder& status, std::size_t count)
{
    return status.WaitFor([count](const auto& posts) { return posts.size() >= count; });
}

class RemoteConnections : public QLAGENT::IRemoteConnectionStarter {
public:
    void StartRemoteConnection(const QLCOMMON::StartRemoteRequest& request) override { started.Push(request); }

    Inbox<QLCOMMON::StartRemoteRequest> started;
};

// The connection under test, telling when its receive thread begins each read of
// the stream, so that a test can stop it while that read is waiting.
class ObservedConnection : public QLAGENT::BaseConnection {
public:
    using BaseConnection::BaseConnection;
    // The receive thread calls the override: it must have ended before this part goes.
    ~ObservedConnection() override { Stop(); }

    Inbox<int> reads;

protected:
    void ReceivePacket() override
    {
        reads.Push(0);
        BaseConnection::ReceivePacket();
    }
};

// The reference number of a code as the tray programs are shown it.
int32_t ShownNumber(const char* code, int sub)
{
    return QLCOMMON::ErrorMessage::GetText(nullptr, code, sub, nullptr) * 10 + 1;
}

ql::AgentBaseConnectionResponse StartRemote(int32_t port, const std::string& cookie, const std::string& session,
                                            uint32_t bitrate = 1000)
{
    ql::AgentBaseConnectionResponse response;
    response.set_dstport(port);
    response.set_stickysession(cookie);
    response.set_remoteconnectionsessionid(session);
    response.set_maxbitrate(bitrate);
    return response;
}

ql::AgentBaseConnectionResponse PasswordSync(const std::string& sealed)
{
    ql::AgentBaseConnectionResponse response;
    response.mutable_passwordsync()->set_newpassword(sealed);
    return response;
}

// A service's settings in a temp folder, a plain loopback gateway and a base
// connection between them whose login, status and relay are recorded.
class BaseConnectionTest : public ::testing::Test {
protected:
    BaseConnectionTest()
    {
        m_settings.m_program_folder = QLCOMMON::StringUtils::StringToWstring(m_folder.Path().string() + "/");
        m_settings.SetName("alice@example.com");
        m_settings.SetPass("old-secret");
        m_settings.SetDisplayName("desk one");
        m_settings.SetGroupName("team a");
        m_settings.m_keep_alive_interval = 1;
        QLCOMMON::SetLogHook(
            [](QLCOMMON::LogLevel level, const std::wstring& line) { QLCOMMON::Logger::WriteDebug(level, line); });
    }
    ~BaseConnectionTest() override { QLCOMMON::SetLogHook(nullptr); }

    void Start() { m_connection.Start(m_gateway.Uri(), "token-1", m_noProxy, "base-1"); }

    // Starts on another thread and returns the gateway's side of the stream.
    std::shared_ptr<QLTEST::GatewayCall> StartInBackground()
    {
        m_starting = std::async(std::launch::async, [this] { Start(); });
        auto call = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
        EXPECT_NE(call, nullptr);
        return call;
    }

    // Started, the first message answered and the start finished.
    std::shared_ptr<QLTEST::GatewayCall> Connect()
    {
        auto call = StartInBackground();
        call->Send(StartRemote(3389, "AWSALB=first", "remote-0"));
        m_starting.get();
        EXPECT_TRUE(m_remote.started.WaitFor(1));
        return call;
    }

    bool Logged(const std::string& text) const { return !m_log.LinesWith({text}).empty(); }

    // The error lines that hold the text (a code without its "#").
    std::vector<std::wstring> ErrorLinesWith(const std::string& text) const
    {
        return m_hooks.ErrorLinesWith(QLCOMMON::StringUtils::StringToWstring(text));
    }

    QLTEST::LogCapture m_log;
    QLTEST::HookRecorder m_hooks;
    QLTEST::TempDir m_folder;
    QLAGENT::SettingMgr m_settings;
    LoopbackGateway m_gateway;
    QLCOMMON::GRPCRequestFactory m_factory{QLCOMMON::RootCertificates::GatewayPem(), &QLAGENT::ReadChannelSizes};
    QLCOMMON::ProxyInfo m_noProxy;
    LoginMessages m_login;
    QLTEST::StatusRecorder m_status;
    RemoteConnections m_remote;
    ObservedConnection m_connection{&m_login,  &m_status, &m_factory,
                                    &m_remote, nullptr,   QLAGENT::StoreBaseConnectionSettings()};
    std::future<void> m_starting;
};

TEST_F(BaseConnectionTest, GatewayThatSendsNothingCountsAsConnectedAfterTheWait)
{
    Start();
    EXPECT_TRUE(m_connection.IsConnect());
    EXPECT_EQ(Seen(m_status), std::vector<std::string>{"connected"});
    EXPECT_TRUE(Logged("Connected to ql-gateway."));
    EXPECT_TRUE(Logged("Start base connection successfully"));

    auto call = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(call, nullptr);
    const std::pair<const char*, const char*> metadata[] = {
        {"authorization", "token-1"},
        {"account_name", "alice@example.com"},
        {"base_connection_session_id", "base-1"},
        {"name", "desk%20one"},
        {"group_name", "team%20a"},
    };
    for (const auto& [key, value] : metadata) {
        EXPECT_EQ(call->Metadata(key), value) << key;
    }
    // The first keep-alive goes out as soon as the stream is open.
    EXPECT_TRUE(call->WaitForMessages(1));
    EXPECT_TRUE(m_login.codes.Items().empty());
}

TEST_F(BaseConnectionTest, FirstMessageEndsTheWaitAndIsHandled)
{
    auto call = Connect();
    EXPECT_TRUE(m_connection.IsConnect());
    EXPECT_EQ(Seen(m_status), std::vector<std::string>{"connected"});
    const auto started = m_remote.started.Items();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].dst_port, 3389);
    EXPECT_EQ(started[0].sticky_session, "AWSALB=first");
    EXPECT_EQ(started[0].remote_connection_session_id, "remote-0");
    EXPECT_EQ(started[0].max_bitrate, 1000u);

    // Later messages are handled one after the other on the same stream.
    call->Send(StartRemote(0, "AWSALB=", "remote-1"));
    call->Send(StartRemote(65535, "AWSALB=x", "remote-2", 4294967295u));
    ASSERT_TRUE(m_remote.started.WaitFor(3));
    EXPECT_EQ(m_remote.started.Items()[2].remote_connection_session_id, "remote-2");
    EXPECT_FALSE(m_log.LinesWith({"max bitrate = -1", "remote connection session id = remote-2"}).empty());
    EXPECT_TRUE(Logged("request start remote error: max_bitrate negative value"));
    EXPECT_TRUE(m_login.codes.Items().empty());
}

TEST_F(BaseConnectionTest, HostNameStandsInForAnEmptyDisplayName)
{
    m_settings.SetDisplayName("");
    m_settings.SetGroupName("");
    Connect();
    auto call = m_gateway.Calls().front();
    const auto name = call->Metadata("name");
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->empty());
    EXPECT_EQ(call->Metadata("group_name"), "");
}

TEST_F(BaseConnectionTest, KeepAlivesFollowAtTheInterval)
{
    auto call = Connect();
    ASSERT_TRUE(call->WaitForMessages(3));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(call->MessageBytes(i).empty());
    }
    EXPECT_GE(m_log.LinesWith({"Ping ql-gateway."}).size(), 3u);
}

TEST_F(BaseConnectionTest, GatewayRefusingTheTokenIsReportedAsUnauthenticated)
{
    auto call = StartInBackground();
    call->Finish(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "bad token"));
    m_starting.get();

    // The stream failed inside the first wait: no connected state, no success.
    EXPECT_FALSE(m_connection.IsConnect());
    EXPECT_FALSE(Logged("Connected to ql-gateway."));
    EXPECT_FALSE(Logged("Start base connection successfully"));
    ASSERT_TRUE(m_login.codes.WaitFor(2));
    EXPECT_EQ(m_login.codes.Items(), (std::vector<int32_t>{2, 15}));
    const auto posts = Seen(m_status);
    EXPECT_EQ(posts, std::vector<std::string>{"error 1 " + std::to_string(ShownNumber(QLCOMMON::RC_000_004, 0))});
    const auto lines = ErrorLinesWith("000-004");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"api_name : \"BaseConnection\""), std::wstring::npos);
}

TEST_F(BaseConnectionTest, DroppedStreamLogsOutAndLogsInAgain)
{
    auto call = Connect();
    call->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    ASSERT_TRUE(m_login.codes.WaitFor(2));
    EXPECT_EQ(m_login.codes.Items(), (std::vector<int32_t>{2, 15}));
    ASSERT_TRUE(WaitForPosts(m_status, 2));
    EXPECT_EQ(Seen(m_status)[1], "error 1 1181");
    EXPECT_EQ(m_status.LastError().text, QLCOMMON::GetMessageString(QLCOMMON::TEXTID_CONNECTION_BROKEN));
    EXPECT_FALSE(m_connection.IsConnect());

    // The logout that follows ends the threads without a further report.
    m_connection.Stop();
    EXPECT_TRUE(Logged("stop thread handle from ql-gateway 3"));
    EXPECT_TRUE(Logged("End thread handle from ql-gateway"));
    EXPECT_EQ(Seen(m_status).size(), 2u);
}

TEST_F(BaseConnectionTest, StreamCancelledByTheGatewayLogsOutWithoutRetry)
{
    auto call = Connect();
    call->Finish(grpc::Status(grpc::StatusCode::CANCELLED, "taken over"));
    ASSERT_TRUE(WaitForPosts(m_status, 2));
    EXPECT_EQ(Seen(m_status)[1], "error 1 1911");
    m_connection.Stop();
    EXPECT_EQ(m_login.codes.Items(), std::vector<int32_t>{2});
}

// The login loop as the connection's message target: a dropped stream logs the
// agent out, which joins the connection's threads, and the next login waits as
// after a failed attempt instead of following at once.
TEST_F(BaseConnectionTest, DroppedStreamUnderTheLoginLoopLogsOutAndWaitsToRetry)
{
    m_settings.m_wait_reconnect_sec = 10;
    auto clock = std::make_shared<QLTEST::SimulatedClock>();
    auto loopStatus = std::make_shared<QLTEST::StatusRecorder>([clock] { return clock->GetTickCount64(); });
    std::shared_ptr<QLAGENT::BaseConnection> base;
    QLAGENT::Authentication::Parts parts;
    parts.settings = std::make_shared<QLAGENT::StoreLoginSettings>();
    parts.retry = &QLAGENT::ReadLoginRetry;
    parts.makeBaseConnection = [&](QLAGENT::ILoginMessages& loop) {
        base = std::make_shared<QLAGENT::BaseConnection>(&loop, loopStatus.get(), &m_factory, &m_remote, nullptr,
                                                         QLAGENT::StoreBaseConnectionSettings());
        return base;
    };
    parts.status = loopStatus;
    parts.clock = clock;
    parts.random = [] { return 0u; };
    QLAGENT::Authentication login(std::move(parts));
    login.Start();

    // What the loop does once the login server has accepted the account.
    m_starting = std::async(std::launch::async, [&] { base->Start(m_gateway.Uri(), "token-1", m_noProxy, "base-1"); });
    auto call = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(call, nullptr);
    call->Send(StartRemote(3389, "AWSALB=first", "remote-0"));
    m_starting.get();
    ASSERT_TRUE(base->IsConnect());

    call->Finish(grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
    // The error, the logout's state 0, connecting with the error for the wait,
    // then the next attempt's state 1.
    ASSERT_TRUE(loopStatus->WaitFor([](const auto& posts) {
        return std::count_if(posts.begin(), posts.end(), [](const auto& post) { return post.state == 1; }) >= 3;
    }));
    const auto posts = loopStatus->Posts();
    ASSERT_GE(posts.size(), 5u);
    EXPECT_EQ(Seen(*loopStatus)[0], "connected");
    EXPECT_EQ(Seen(*loopStatus)[1], "error 1 1181");
    EXPECT_EQ(Seen(*loopStatus)[2], "keeping 0 1181");
    EXPECT_EQ(Seen(*loopStatus)[3], "keeping 1 1181");
    // The loop idles (and its clock runs) until the drop reaches it, so the
    // wait is measured from the post that scheduled the retry.
    EXPECT_EQ(posts[4].state, 1);
    EXPECT_GE(posts[4].time, posts[3].time + 10000);
    EXPECT_TRUE(Logged("End thread handle from ql-gateway"));
    EXPECT_TRUE(call->WaitDone());
    EXPECT_FALSE(base->IsConnect());
    login.Stop();
}

TEST_F(BaseConnectionTest, RejectedStartRemoteEndsTheStreamWithItsCode)
{
    auto call = Connect();
    call->Send(StartRemote(65536, "AWSALB=x", "remote-1"));
    ASSERT_TRUE(m_login.codes.WaitFor(2));
    EXPECT_EQ(m_login.codes.Items(), (std::vector<int32_t>{2, 15}));
    ASSERT_TRUE(WaitForPosts(m_status, 2));
    EXPECT_EQ(Seen(m_status)[1], "error 1 " + std::to_string(ShownNumber(QLCOMMON::RC_000_005, 0)));
    EXPECT_EQ(ErrorLinesWith("000-005").size(), 1u);
    EXPECT_TRUE(Logged("request start remote error: port = 65536"));
    EXPECT_EQ(m_remote.started.Items().size(), 1u);
}

// Every request that the checks refuse, and the code it is refused with: the
// first failing test in the order port, cookie, session id.
struct Refusal {
    QLCOMMON::StartRemoteRequest request;
    const char* code;
};

TEST_F(BaseConnectionTest, StartRemoteChecksRefuseWithTheFirstFailingTest)
{
    const Refusal refusals[] = {
        {{-1, "remote-1", "AWSALB=x", 0}, QLCOMMON::RC_000_005},
        {{65536, "remote-1", "AWSALB=x", 0}, QLCOMMON::RC_000_005},
        {{-1, "", "bad", 0}, QLCOMMON::RC_000_005},
        {{1, "remote-1", "awsalb=x", 0}, QLCOMMON::RC_012_001},
        {{1, "remote-1", "AWSALB", 0}, QLCOMMON::RC_012_001},
        {{1, "remote-1", "", 0}, QLCOMMON::RC_012_001},
        {{1, "", "xAWSALB=", 0}, QLCOMMON::RC_012_001},
        {{1, "", "AWSALB=x", 0}, QLCOMMON::RC_000_005},
        // A password change without a password is read as this start request.
        {{0, "", "", 0}, QLCOMMON::RC_012_001},
    };
    for (auto refusal : refusals) {
        SCOPED_TRACE(refusal.request.sticky_session + " " + std::to_string(refusal.request.dst_port));
        try {
            m_connection.RequestStartRemote(refusal.request);
            ADD_FAILURE() << "accepted";
        } catch (const QLCOMMON::Exception& e) {
            EXPECT_EQ(e.GetCode(), refusal.code) << e.GetCode();
        }
    }
    EXPECT_TRUE(m_remote.started.Items().empty());
}

TEST_F(BaseConnectionTest, RelayThatCannotMakeTheConnectionLeavesTheStreamReading)
{
    class Failing : public QLAGENT::IRemoteConnectionStarter {
    public:
        void StartRemoteConnection(const QLCOMMON::StartRemoteRequest&) override { throw std::bad_alloc(); }
    } failing;
    QLAGENT::BaseConnection other(&m_login, &m_status, &m_factory, &failing, nullptr,
                                  QLAGENT::StoreBaseConnectionSettings());
    QLCOMMON::StartRemoteRequest request{3389, "remote-1", "AWSALB=x", 0};
    other.RequestStartRemote(request);
    EXPECT_FALSE(m_log.LinesWith({"QLAGENT::BaseConnection::RequestStartRemote"}).empty());
}

TEST_F(BaseConnectionTest, PasswordChangeIsDecryptedStoredSavedAndAnnounced)
{
    auto call = Connect();
    call->Send(PasswordSync(QLTEST::kChangeToNew));
    // The tray programs are told, then shown password-age values of 0.
    ASSERT_TRUE(QLTEST::Eventually([&] { return m_status.PasswordInfos().size() == 1; }));
    EXPECT_EQ(m_status.SettingsChanges(), 1);
    EXPECT_EQ(m_status.PasswordInfos()[0].period, 0);
    EXPECT_EQ(m_status.PasswordInfos()[0].changedAt, 0u);
    EXPECT_EQ(Seen(m_status), std::vector<std::string>{"connected"});
    EXPECT_EQ(m_settings.GetPass(), "new-secret-\xc3\xbc");

    QLAGENT::SettingMgr reloaded;
    reloaded.m_program_folder = m_settings.m_program_folder;
    ASSERT_EQ(reloaded.Load(), 2);
    EXPECT_EQ(reloaded.GetPass(), "new-secret-\xc3\xbc");
    for (const auto& line : m_log.Lines()) {
        EXPECT_EQ(line.find("new-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("old-secret"), std::string::npos) << line;
    }
}

// A settings folder that cannot be written: the new password holds for this
// run, and the user is told with its code that the stored one is stale.
TEST_F(BaseConnectionTest, PasswordThatCannotBeSavedIsReportedAsStale)
{
    // A folder below a plain file: no one can write there, not even root.
    const std::filesystem::path blocker = m_folder.Path() / "not-a-folder";
    std::ofstream(blocker) << "file";
    m_settings.m_program_folder = QLCOMMON::StringUtils::StringToWstring((blocker / "settings").string() + "/");
    auto call = Connect();
    call->Send(PasswordSync(QLTEST::kChangeToNew));
    ASSERT_TRUE(QLTEST::Eventually([&] { return Seen(m_status).size() == 2; }));
    EXPECT_EQ(m_settings.GetPass(), "new-secret-\xc3\xbc");
    EXPECT_EQ(m_status.PasswordInfos().size(), 1u);

    const int32_t number = ShownNumber(QLCOMMON::RC_000_012, 0);
    EXPECT_EQ(Seen(m_status), (std::vector<std::string>{"connected", "error 2 " + std::to_string(number)}));
    std::wstring text;
    QLCOMMON::ErrorMessage::GetText(&text, QLCOMMON::RC_000_012, 0, nullptr);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(m_status.LastError().text, text);
    EXPECT_EQ(ErrorLinesWith("000-012").size(), 1u);
    EXPECT_TRUE(Logged("failed to save the settings file."));
    for (const auto& line : m_log.Lines()) {
        EXPECT_EQ(line.find("new-secret"), std::string::npos) << line;
    }
    // The stream goes on.
    call->Send(StartRemote(3389, "AWSALB=after", "remote-9"));
    EXPECT_TRUE(m_remote.started.WaitFor(2));
}

TEST_F(BaseConnectionTest, PasswordThatDoesNotDecryptChangesNothing)
{
    std::string damaged = QLTEST::kChangeToNew;
    damaged[damaged.size() - 6] = damaged[damaged.size() - 6] == 'A' ? 'B' : 'A';
    const std::pair<std::string, std::string> cases[] = {
        {QLTEST::kChangeToNew, "another-secret"}, // sealed under another password
        {damaged, "old-secret"},                  // tag does not match
        {QLTEST::kChangeToEmpty, "old-secret"},   // an empty password
        {"c2hvcnQ=", "old-secret"},               // shorter than salt, IV and tag
    };
    auto call = Connect();
    std::size_t handled = 1;
    for (const auto& [sealed, current] : cases) {
        SCOPED_TRACE(sealed);
        m_settings.SetPass(current);
        call->Send(PasswordSync(sealed));
        // A start request behind it shows that it was handled and the stream goes on.
        call->Send(StartRemote(3389, "AWSALB=after", "remote-9"));
        ASSERT_TRUE(m_remote.started.WaitFor(++handled));
        EXPECT_EQ(m_log.LinesWith({"failed to decrypt password.", "ql-agent-012-002"}).size(), handled - 1);
        EXPECT_EQ(m_settings.GetPass(), current);
    }
    EXPECT_EQ(Seen(m_status), std::vector<std::string>{"connected"});
    EXPECT_EQ(m_status.SettingsChanges(), 0);
    EXPECT_TRUE(m_status.PasswordInfos().empty());
    EXPECT_TRUE(m_login.codes.Items().empty());
}

// A machine out of threads: the stream opens but its reader cannot be made.
class ThreadlessConnection : public QLAGENT::BaseConnection {
public:
    using BaseConnection::BaseConnection;
    ~ThreadlessConnection() override { Stop(); }

protected:
    void StartReceiveThread(std::function<void()>) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    }
};

// The start throws nothing: the failure is reported with its code and handed
// to the login like any other failed start, which logs out and retries later.
TEST_F(BaseConnectionTest, ReceiveThreadThatCannotBeMadeFailsTheStartLikeAnyOtherFailure)
{
    ThreadlessConnection threadless{&m_login,  &m_status, &m_factory,
                                    &m_remote, nullptr,   QLAGENT::StoreBaseConnectionSettings()};
    EXPECT_NO_THROW(threadless.Start(m_gateway.Uri(), "token-1", m_noProxy, "base-1"));
    EXPECT_FALSE(threadless.IsConnect());
    EXPECT_FALSE(Logged("Start base connection successfully"));
    const auto errors = ErrorLinesWith("000-001");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(L"object_name"), std::wstring::npos);
    EXPECT_EQ(Seen(m_status),
              std::vector<std::string>{"error 1 " + std::to_string(ShownNumber(QLCOMMON::RC_000_001, 0))});
    ASSERT_TRUE(m_login.codes.WaitFor(2));
    EXPECT_EQ(m_login.codes.Items(), (std::vector<int32_t>{2, 15}));

    // The logout that follows ends the stream the start had opened.
    auto call = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(call, nullptr);
    threadless.Stop();
    EXPECT_TRUE(call->WaitDone());
}

TEST_F(BaseConnectionTest, StopWhileNothingRunsReturns)
{
    m_connection.Stop();
    m_connection.Stop();
    EXPECT_FALSE(m_connection.IsConnect());
    EXPECT_FALSE(Logged("Base connection stopped"));
}

TEST_F(BaseConnectionTest, StopDuringTheFirstWaitEndsTheStartQuietly)
{
    auto call = StartInBackground();
    m_connection.Stop();
    m_starting.get();
    EXPECT_FALSE(m_connection.IsConnect());
    EXPECT_TRUE(Seen(m_status).empty());
    EXPECT_TRUE(m_login.codes.Items().empty());
    EXPECT_FALSE(Logged("Start base connection successfully"));
    EXPECT_TRUE(Logged("Base connection stopped"));
    EXPECT_TRUE(call->WaitDone());
    EXPECT_TRUE(call->Cancelled());
}

TEST_F(BaseConnectionTest, StopWhileConnectedJoinsBothThreadsQuietly)
{
    auto call = Connect();
    ASSERT_TRUE(call->WaitForMessages(1));
    // The receive thread has handled the first message and is in its next read,
    // the one the stop cancels.
    ASSERT_TRUE(m_connection.reads.WaitFor(2));
    m_connection.Stop();
    EXPECT_FALSE(m_connection.IsConnect());
    // Both threads have ended by the time Stop returns; the cancelled read is no failure.
    EXPECT_TRUE(Logged("stop thread handle from ql-gateway 2"));
    EXPECT_TRUE(Logged("Stop work ping ql-gateway."));
    EXPECT_TRUE(Logged("End thread handle from ql-gateway"));
    EXPECT_TRUE(Logged("Base connection stopped"));
    EXPECT_EQ(Seen(m_status), std::vector<std::string>{"connected"});
    EXPECT_TRUE(m_login.codes.Items().empty());
    EXPECT_TRUE(m_hooks.ErrorLines().empty());
    EXPECT_TRUE(call->WaitDone());
}

TEST_F(BaseConnectionTest, SecondStartStopsTheFirstStreamFirst)
{
    auto first = Connect();
    auto second = StartInBackground();
    EXPECT_TRUE(first->WaitDone());
    EXPECT_TRUE(first->Cancelled());
    second->Send(StartRemote(3389, "AWSALB=second", "remote-2"));
    m_starting.get();
    EXPECT_TRUE(m_connection.IsConnect());
    EXPECT_TRUE(m_login.codes.Items().empty());
}

TEST_F(BaseConnectionTest, DestroyingAConnectedConnectionJoinsItsThreads)
{
    auto other = std::make_unique<QLAGENT::BaseConnection>(&m_login, &m_status, &m_factory, &m_remote, nullptr,
                                                           QLAGENT::StoreBaseConnectionSettings());
    m_starting = std::async(std::launch::async, [&] { other->Start(m_gateway.Uri(), "token-1", m_noProxy, "base-1"); });
    auto call = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(call, nullptr);
    call->Send(StartRemote(3389, "AWSALB=x", "remote-1"));
    m_starting.get();
    other.reset();
    EXPECT_TRUE(Logged("End thread handle from ql-gateway"));
    EXPECT_TRUE(call->WaitDone());
}

// The pre-check's results for an https gateway, before any stream is opened.
struct CheckCase {
    int result;
    const char* code; // the reported code, or null for a raised message
    int shown;        // the reference number posted with state 1
};

TEST_F(BaseConnectionTest, CertificatePreCheckFailuresAreReportedAndRetried)
{
    m_noProxy.Parse("proxy.example:8080", -1);
    const CheckCase cases[] = {
        {1, QLCOMMON::RC_000_003, ShownNumber(QLCOMMON::RC_000_003, -95)},
        {5, QLCOMMON::RC_000_003, ShownNumber(QLCOMMON::RC_000_003, -95)},
        {9, QLCOMMON::RC_019_016_002, ShownNumber(QLCOMMON::RC_019_016_002, 408)},
        {10, QLCOMMON::RC_006_011_001, ShownNumber(QLCOMMON::RC_006_011_001, 407)},
        {3, QLCOMMON::RC_000_002, ShownNumber(QLCOMMON::RC_000_002, 3)},
        {7, nullptr, 1441},
        {8, nullptr, 1451},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        LoginMessages caseLogin;
        QLTEST::StatusRecorder caseStatus;
        QLAGENT::BaseConnection checked(
            &caseLogin, &caseStatus, &m_factory, &m_remote,
            [&](const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo& url, std::wstring*) {
                EXPECT_EQ(url.GetHost(), "gateway.example");
                return c.result;
            },
            QLAGENT::StoreBaseConnectionSettings());
        checked.Start("https://gateway.example:443", "token-1", m_noProxy, "base-1");
        EXPECT_EQ(caseLogin.codes.Items(), (std::vector<int32_t>{2, 15}));
        EXPECT_EQ(Seen(caseStatus), std::vector<std::string>{"error 1 " + std::to_string(c.shown)});
        EXPECT_FALSE(checked.IsConnect());
    }
    EXPECT_TRUE(m_gateway.Calls().empty());
    EXPECT_FALSE(ErrorLinesWith("server address : \"https://gateway.example:443\"").empty());
}

TEST_F(BaseConnectionTest, ProxyRefusingTheTunnelIsShownWithItsStatus)
{
    m_noProxy.Parse("proxy.example:8080", -1);
    const std::pair<std::wstring, int> cases[] = {
        {L"403 Forbidden", 1471},
        {L"Forbidden", ShownNumber(QLCOMMON::RC_019_016_004, 1)},
        {L"99", ShownNumber(QLCOMMON::RC_019_016_004, 1)},
        {L"600", ShownNumber(QLCOMMON::RC_019_016_004, 1)},
    };
    for (const auto& [report, shown] : cases) {
        QLTEST::StatusRecorder caseStatus;
        QLAGENT::BaseConnection checked(
            &m_login, &caseStatus, &m_factory, &m_remote,
            [&reported = report](const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo&, std::wstring* out) {
                *out = reported;
                return 6;
            },
            QLAGENT::StoreBaseConnectionSettings());
        checked.Start("https://gateway.example", "token-1", m_noProxy, "base-1");
        EXPECT_EQ(Seen(caseStatus), std::vector<std::string>{"error 1 " + std::to_string(shown)});
        if (shown == 1471) {
            EXPECT_NE(caseStatus.LastError().text.find(L"[proxy.example : 8080] ([status code : 403])"),
                      std::wstring::npos);
            EXPECT_FALSE(m_log.LinesWith({"HTTP Response Error.", "serverErrorCode : 403"}).empty());
        }
    }
}

TEST_F(BaseConnectionTest, UserMayLetACertificateProblemPass)
{
    m_settings.m_enable_ssl_err_cancel = true;
    int checks = 0;
    QLAGENT::BaseConnection checked(
        &m_login, &m_status, &m_factory, &m_remote,
        [&](const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo&, std::wstring*) {
            ++checks;
            return 2;
        },
        QLAGENT::StoreBaseConnectionSettings());
    // The certificate is let pass; the stream then fails on its own (no TLS
    // server listens there), which is reported as the stream's failure.
    checked.Start("https://127.0.0.1:1", "token-1", m_noProxy, "base-1");
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(ErrorLinesWith("000-002").empty());
    // The refusal may come after the first message's wait on a slow machine.
    EXPECT_TRUE(QLTEST::Eventually([&] { return !checked.IsConnect(); }));
}

// The tray programs change the settings at any time: a certificate problem is
// judged by EnableSSLErrCancel as it stands once the pre-check has answered,
// not as it stood when the start began.
TEST_F(BaseConnectionTest, CertificateChoiceChangedDuringThePreCheckDecides)
{
    for (const bool letPass : {true, false}) {
        SCOPED_TRACE(letPass);
        QLTEST::HookRecorder recorder;
        m_settings.m_enable_ssl_err_cancel = !letPass;
        QLAGENT::BaseConnection checked(
            &m_login, &m_status, &m_factory, &m_remote,
            [&](const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo&, std::wstring*) {
                std::lock_guard guard(m_settings.m_lock);
                m_settings.m_enable_ssl_err_cancel = letPass;
                return 2;
            },
            QLAGENT::StoreBaseConnectionSettings());
        checked.Start("https://127.0.0.1:1", "token-1", m_noProxy, "base-1");
        EXPECT_EQ(recorder.ErrorLinesWith(L"000-002").size(), letPass ? 0u : 1u);
        EXPECT_TRUE(QLTEST::Eventually([&] { return !checked.IsConnect(); }));
    }
}

// The name and group shown to the gateway are those of the settings at each
// start: a change while a connection runs counts from the next stream on.
TEST_F(BaseConnectionTest, NamesChangedWhileConnectedCountFromTheNextStart)
{
    auto first = Connect();
    m_settings.SetDisplayName("desk two");
    m_settings.SetGroupName("team b");
    m_settings.SetName("bob@example.com");
    EXPECT_EQ(first->Metadata("name"), "desk%20one");

    auto second = Connect();
    EXPECT_EQ(second->Metadata("name"), "desk%20two");
    EXPECT_EQ(second->Metadata("group_name"), "team%20b");
    EXPECT_EQ(second->Metadata("account_name"), "bob@example.com");

    // Named by the host once the display name is no longer used.
    m_settings.SetUseDisplayName(false);
    const auto third = Connect()->Metadata("name");
    ASSERT_TRUE(third.has_value());
    EXPECT_NE(*third, "desk%20two");
    EXPECT_FALSE(third->empty());
}

// The real pre-check against a TLS gateway whose certificate a test CA issued,
// with the gateway's channel trusting the same CA.
class TlsBaseConnectionTest : public BaseConnectionTest {
protected:
    // A start still running on its own thread (a check failed and the test
    // returned early) ends before the connection it runs on goes.
    ~TlsBaseConnectionTest() override
    {
        if (m_starting.valid()) {
            m_starting.wait();
        }
    }

    // The connection's pre-check and channel trust the test CA.
    QLAGENT::BaseConnection& Checked(QLTEST::LoopbackGateway& tlsGateway)
    {
        m_tlsFactory = std::make_shared<QLCOMMON::GRPCRequestFactory>(m_ca.CertificatePem());
        m_checked = std::make_unique<QLAGENT::BaseConnection>(
            &m_login, &m_status, m_tlsFactory.get(), &m_remote,
            [this](const QLCOMMON::ProxyInfo& proxy, const QLCOMMON::UrlInfo& url, std::wstring* report) {
                return m_checker.Check(proxy, url, report);
            },
            QLAGENT::StoreBaseConnectionSettings());
        m_uri = tlsGateway.Uri();
        return *m_checked;
    }

    QLTEST::TestCA m_ca;
    QLTEST::TrustedList m_trusted{{m_ca.CertificatePem()}};
    QLCOMMON::SslCertChecker m_checker{m_trusted.Get()};
    std::shared_ptr<QLCOMMON::GRPCRequestFactory> m_tlsFactory;
    std::string m_uri;
    std::unique_ptr<QLAGENT::BaseConnection> m_checked;
};

TEST_F(TlsBaseConnectionTest, TrustedGatewayIsCheckedAndConnected)
{
    QLTEST::LoopbackGateway tlsGateway(m_ca.Issue());
    auto& connection = Checked(tlsGateway);
    m_starting = std::async(std::launch::async, [&] { connection.Start(m_uri, "token-1", m_noProxy, "base-1"); });
    auto call = tlsGateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(call, nullptr);
    call->Send(StartRemote(3389, "AWSALB=tls", "remote-1"));
    m_starting.get();
    EXPECT_TRUE(connection.IsConnect());
    EXPECT_EQ(Seen(m_status), std::vector<std::string>{"connected"});
    EXPECT_EQ(call->Metadata("authorization"), "token-1");
}

TEST_F(TlsBaseConnectionTest, ExpiredGatewayCertificateIsRefusedBeforeTheStream)
{
    QLTEST::CertificateSpec expired;
    expired.notBeforeOffset = -48L * 3600;
    expired.notAfterOffset = -24L * 3600;
    QLTEST::LoopbackGateway tlsGateway(m_ca.Issue(expired));
    auto& connection = Checked(tlsGateway);
    connection.Start(m_uri, "token-1", m_noProxy, "base-1");
    EXPECT_FALSE(connection.IsConnect());
    EXPECT_EQ(m_login.codes.Items(), (std::vector<int32_t>{2, 15}));
    EXPECT_EQ(Seen(m_status),
              std::vector<std::string>{"error 1 " + std::to_string(ShownNumber(QLCOMMON::RC_000_002, 3))});
    const auto lines = ErrorLinesWith("000-002");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(QLCOMMON::StringUtils::StringToWstring("server address : \"" + m_uri + "\"")),
              std::wstring::npos);
    EXPECT_TRUE(tlsGateway.Calls().empty());
}

TEST_F(BaseConnectionTest, StopDuringThePreCheckOpensNoStream)
{
    std::promise<void> checking;
    std::promise<void> release;
    auto released = release.get_future().share();
    QLAGENT::BaseConnection checked(
        &m_login, &m_status, &m_factory, &m_remote,
        [&](const QLCOMMON::ProxyInfo&, const QLCOMMON::UrlInfo&, std::wstring*) {
            checking.set_value();
            released.wait();
            return 0;
        },
        QLAGENT::StoreBaseConnectionSettings());
    m_starting = std::async(std::launch::async, [&] {
        checked.Start("https://localhost:" + std::to_string(m_gateway.Port()), "token-1", m_noProxy, "base-1");
    });
    checking.get_future().wait();
    auto stopping = std::async(std::launch::async, [&] { checked.Stop(); });
    stopping.get();
    release.set_value();
    m_starting.get();
    EXPECT_FALSE(checked.IsConnect());
    EXPECT_TRUE(Seen(m_status).empty());
    EXPECT_TRUE(m_login.codes.Items().empty());
    EXPECT_FALSE(Logged("Start thread handle from ql-gateway"));
}

TEST_F(BaseConnectionTest, WithoutSettingsTheStartFailsWithItsCode)
{
    QLCOMMON::SettingCommon::s_instance = nullptr;
    Start();
    EXPECT_EQ(ErrorLinesWith("000-009").size(), 1u);
    EXPECT_EQ(m_login.codes.Items(), (std::vector<int32_t>{2, 15}));
    QLCOMMON::SettingCommon::s_instance = &m_settings;
}

} // namespace
