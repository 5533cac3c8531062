// The application manager with its login, base connection and relay, in the
// process, against a loopback login server, a loopback gateway and an echo
// service as the PC's local port.
#include "agent/AppMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "agent/SettingMgr.h"
#include "agent/StatusSender.h"
#include "platform/MachineRegistry.h"
#include "proto/quillora.pb.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoginServer.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/StartUpState.h"
#include "tests/support/TcpEchoServer.h"
#include "tests/support/TempDir.h"
#include "win-common/log/EventLog.h"
#include "win-common/log/LogHooks.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"

namespace {

using namespace std::chrono_literals;
using QLAGENT::AppMgr;
using QLAGENT::SettingMgr;
using QLTEST::Eventually;
using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;

ql::AgentBaseConnectionResponse StartRemote(uint16_t port, const std::string& session)
{
    ql::AgentBaseConnectionResponse response;
    response.set_dstport(port);
    response.set_stickysession("AWSALB=sticky");
    response.set_remoteconnectionsessionid(session);
    // Fast enough that the pacing does not stretch the test.
    response.set_maxbitrate(1000000);
    return response;
}

// The bytes that the gateway has received on a relay so far, in order.
std::string Relayed(const GatewayCall& call)
{
    std::string bytes;
    for (std::size_t i = 0; i < call.MessageCount(); ++i) {
        bytes += call.Message<ql::Chunk>(i).data();
    }
    return bytes;
}

// A manager whose settings file, registry store, pipes and log are the test's
// own; its login server names the loopback gateway.
class AppMgrSessionTest : public testing::Test {
protected:
    AppMgrSessionTest()
    {
        // As in the service, the shared store is the process's one.
        QLCOMMON::SettingCommon::s_instance = m_store.get();
        QLPLATFORM::MachineRegistry::SetCurrent(std::make_shared<QLPLATFORM::MachineRegistry>(
            (m_dir.Path() / "store").string(), (m_dir.Path() / "etc").string()));
        m_login.Accept("tok-app", m_gateway.Uri());
    }
    ~AppMgrSessionTest() override
    {
        m_app.reset();
        QLCOMMON::SetLogHook(nullptr);
        QLCOMMON::SetErrorHook(nullptr);
        QLCOMMON::EventLog::s_source.reset();
        QLPLATFORM::MachineRegistry::SetCurrent(nullptr);
        // The next user of the shared store finds no account and the defaults.
        std::lock_guard guard(m_store->m_lock);
        m_store->m_name.clear();
        m_store->m_pass.clear();
        m_store->m_ql_core_api_uri.clear();
        m_store->m_auto_login = true;
        m_store->m_http_use_proxy = true;
    }

    // The settings of the next start, in a folder of their own. The store
    // reads each item of a file only once in its life, so they are held in
    // the store, which the start writes into the new file (the password
    // sealed) as a first start does.
    void Settings(bool autoLogin, const std::string& name, const std::string& pass)
    {
        const auto folder = m_dir.Path() / std::to_string(++m_starts);
        std::filesystem::create_directory(folder);
        std::lock_guard guard(m_store->m_lock);
        m_store->m_program_folder = QLCOMMON::StringUtils::StringToWstring(folder.string()) + L"/";
        m_store->m_auto_login = autoLogin;
        m_store->m_name = name;
        m_store->SetPass(pass);
        m_store->m_ql_core_api_uri = m_login.BaseUrl();
        m_store->m_ql_gateway_uri.clear();
        m_store->m_http_use_proxy = false;
    }

    // Init, then Run on a thread of its own.
    void Start()
    {
        m_app.emplace();
        ASSERT_TRUE(m_app->Init());
        const std::wstring folder = m_store->m_program_folder;
        const std::string file = QLTEST::FileContent(std::filesystem::path(folder) / "tvcln.cfg");
        EXPECT_NE(file.find("Name = "), std::string::npos);
        EXPECT_EQ(file.find("secret"), std::string::npos) << "the password is stored sealed";
        m_running = std::async(std::launch::async, [this] { m_app->Run(); });
    }

    // RequestStop ends Run; then Close.
    void Stop()
    {
        m_app->RequestStop();
        ASSERT_EQ(m_running.wait_for(10s), std::future_status::ready);
        m_app->Close();
    }

    // The state in the status record of the running manager.
    int32_t ShownState()
    {
        QLAGENT::StatusSender& record = m_app->m_broadcast_status.Record();
        std::lock_guard guard(record.m_lock);
        return record.m_status;
    }

    std::size_t Count(const std::string& text) const { return m_log.LinesWith({text}).size(); }
    bool Logged(const std::string& text) const { return Count(text) > 0; }

    // What the start-ups of the test change in the process, put back after it.
    QLTEST::StartUpState m_startUp;
    QLTEST::TempDir m_dir;
    QLTEST::PipeFolder m_pipes;
    QLTEST::LogCapture m_log;
    QLTEST::LoginServer m_login;
    LoopbackGateway m_gateway;
    QLTEST::TcpEchoServer m_echo;
    std::shared_ptr<SettingMgr> m_store = SettingMgr::GetInstance();
    std::optional<AppMgr> m_app;
    std::future<void> m_running;
    int m_starts = 0;
};

TEST_F(AppMgrSessionTest, LogsInHoldsTheBaseStreamRelaysAndLogsOutAtClose)
{
    Settings(true, "alice", "secret");
    Start();

    auto base = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Metadata("authorization"), "tok-app");
    EXPECT_EQ(base->Metadata("account_name"), "alice");
    ASSERT_EQ(m_login.Requests().size(), 1u);
    ASSERT_TRUE(Eventually([this] { return ShownState() == 2; }));
    EXPECT_FALSE(m_app->CheckRemoteConnCount());

    // A viewer comes: the relay carries every byte to the local port and back.
    base->Send(StartRemote(m_echo.Port(), "remote-1"));
    auto relay = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(relay->Metadata("authorization"), "tok-app");
    EXPECT_EQ(relay->Metadata("remote_connection_session_id"), "remote-1");
    std::string sent;
    for (int piece = 0; piece < 3; ++piece) {
        ql::Chunk chunk;
        for (int i = 0; i < 20000; ++i) {
            chunk.mutable_data()->push_back(static_cast<char>((i * 7 + piece * 13) & 0xff));
        }
        sent += chunk.data();
        relay->Send(chunk);
    }
    ASSERT_TRUE(Eventually([&] { return Relayed(*relay).size() >= sent.size(); }));
    EXPECT_TRUE(Relayed(*relay) == sent) << "the echoed bytes differ";
    ASSERT_TRUE(Eventually([this] { return ShownState() == 3; }));
    EXPECT_TRUE(m_app->CheckRemoteConnCount());
    EXPECT_TRUE(Logged("Check remote connection count for updates."));

    // The viewer leaves: the connection goes and the state is 2 again.
    relay->Finish(grpc::Status::OK);
    ASSERT_TRUE(Eventually([this] { return !m_app->CheckRemoteConnCount(); }));
    ASSERT_TRUE(Eventually([this] { return ShownState() == 2; }));

    // The service stops with a viewer connected: the logout ends both streams.
    base->Send(StartRemote(m_echo.Port(), "remote-2"));
    auto open = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
    ASSERT_NE(open, nullptr);
    ql::Chunk hello;
    hello.set_data("hello");
    open->Send(hello);
    ASSERT_TRUE(Eventually([this] { return m_app->CheckRemoteConnCount(); }));
    Stop();
    EXPECT_TRUE(base->WaitDone());
    EXPECT_TRUE(open->WaitDone());
    EXPECT_EQ(ShownState(), 0);
    EXPECT_FALSE(m_app->CheckRemoteConnCount());
    EXPECT_TRUE(Logged("Logout end."));
    EXPECT_TRUE(Logged("tv-agent closed."));
    EXPECT_EQ(m_login.Requests().size(), 1u);
}

TEST_F(AppMgrSessionTest, NoLoginAtStartWithoutAutoLoginOrAnAccount)
{
    const struct {
        bool autoLogin;
        const char* name;
        const char* pass;
    } cases[] = {
        {true, "alice", ""},
        {true, "", "secret"},
        {false, "alice", "secret"},
    };
    for (const auto& c : cases) {
        const std::size_t logouts = Count("Logout end.");
        const std::size_t logins = Count("Received msg. Start login and retry.");
        Settings(c.autoLogin, c.name, c.pass);
        Start();
        // The status pipe is made after the login's start.
        ASSERT_TRUE(Eventually([this] {
            QLCOMMON::NamedPipe tray;
            return tray.Open(m_app->m_broadcast_status.PipeName());
        }));
        Stop();
        // The loop handles what was queued before the logout: a login would show.
        EXPECT_EQ(Count("Logout end."), logouts + 1);
        EXPECT_EQ(Count("Received msg. Start login and retry."), logins) << c.name << "/" << c.pass;
        EXPECT_TRUE(m_login.Requests().empty());
        m_app.reset();
    }
}

} // namespace
