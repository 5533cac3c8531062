// The service program driven as a tray program drives it, over its request
// pipe: connect, disconnect with its relay ended, a settings change that
// makes it log in again with the new account, and an update check.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "generated/QLVersion.h"
#include "proto/quillora.pb.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/AgentSettingsFile.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoginServer.h"
#include "tests/support/LoopbackGateway.h"
#include "tests/support/RequestClient.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/StatusPipeClient.h"
#include "tests/support/TcpEchoServer.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingHandler.h"
#include "win-common/pipe/SettingMessage.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLTEST::GatewayCall;
using QLTEST::LoopbackGateway;
using QLTEST::RequestClient;
using QLTEST::StatusPipeClient;

constexpr char kName[] = "alice@example.com";
constexpr char kNewName[] = "carol@example.com";
constexpr char kPass[] = "pw-Quokka-7731";
constexpr char kToken[] = "tok-5f1c9e07";

class TvAgentRequestsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_login.Accept(kToken, m_gateway.Uri(), {});
        // No login at start: the tray asks for it.
        QLTEST::WriteAgentSettings(m_folder.Folder(),
                                   "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 0\nWaitReconnectSec = 0\n"
                                   "QLCoreAPIUri = " +
                                       m_login.BaseUrl(),
                                   kName, kPass);
    }

    std::unique_ptr<QLTEST::AgentProcess> Start()
    {
        auto agent = std::make_unique<QLTEST::AgentProcess>(
            m_folder.Program(), std::vector<std::string>{"/service", "/service_id", m_folder.ServiceId()},
            m_folder.Environment({"NOTIFY_SOCKET=" + m_systemd.Path()}));
        EXPECT_EQ(m_systemd.Receive(20000), "READY=1");
        return agent;
    }

    // The request pipe's socket where the tray program looks for it.
    fs::path RequestSocket() const { return RequestClient::FindSocket(m_folder.ServiceId()); }

    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    QLTEST::DatagramReceiver m_systemd{(m_folder.Scratch() / "notify").string()};
    QLTEST::LoginServer m_login;
    LoopbackGateway m_gateway;
    QLTEST::TcpEchoServer m_echo;
};

TEST_F(TvAgentRequestsTest, ConnectDisconnectAndChangeOfAccountThroughTheRequestPipe)
{
    auto agent = Start();
    StatusPipeClient status(m_folder.ServiceId());
    ASSERT_TRUE(status.Connected());
    const fs::path socket = RequestSocket();
    ASSERT_FALSE(socket.empty());
    RequestClient tray(socket);

    tray.Request(MSG_QUERY_PERMISSION);
    const auto permission = tray.NextOf<ResponsePermission>();
    ASSERT_NE(permission, nullptr);
    EXPECT_TRUE(permission->flags[0]);

    // Connect: the agent logs in and opens its base stream.
    tray.Request(MSG_REQUEST_AUTHEN);
    int32_t result = -1;
    ASSERT_NE(tray.NextOf<ResponseAuthen>(&result), nullptr);
    EXPECT_EQ(result, 0);
    auto base = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection, StatusPipeClient::kWait);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Metadata("account_name"), kName);
    ASSERT_TRUE(status.NextWithStatus(2).has_value());

    // A viewer's relay runs until the tray disconnects.
    ql::AgentBaseConnectionResponse start;
    start.set_dstport(m_echo.Port());
    start.set_stickysession("AWSALB=sticky-session-1");
    start.set_remoteconnectionsessionid("remote-1");
    start.set_maxbitrate(1000000);
    base->Send(start);
    auto relay = m_gateway.WaitForCall(LoopbackGateway::kRemoteConnection);
    ASSERT_NE(relay, nullptr);
    ql::Chunk chunk;
    chunk.set_data("x");
    relay->Send(chunk);
    ASSERT_TRUE(status.NextWithStatus(3).has_value());

    tray.Request(MSG_REQUEST_LOGOUT);
    ASSERT_NE(tray.NextOf<ResponseLogout>(&result), nullptr);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(status.NextWithStatus(0).has_value());
    EXPECT_TRUE(relay->WaitDone());
    EXPECT_TRUE(base->WaitDone());

    // Another account, then a reconnect: the next login is that account's.
    const std::vector<SettingItem> items{
        {"Name", QLCOMMON::CFG_TYPE_STRING, QLCOMMON::SettingHandler::Encode(std::string(kNewName))}};
    SettingMessage change;
    change.SetItems(0, &items);
    tray.Send(RequestClient::Frame(change));
    ASSERT_NE(tray.NextOf<ResponseChgSettings>(&result), nullptr);
    EXPECT_EQ(result, 0);
    tray.Request(MSG_REQUEST_RELOGIN);
    auto again = m_gateway.WaitForCall(LoopbackGateway::kBaseConnection, StatusPipeClient::kWait);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Metadata("account_name"), kNewName);
    EXPECT_EQ(m_login.Requests().back().body["authData"]["userName"], kNewName);

    agent->Signal(SIGTERM);
    EXPECT_EQ(m_systemd.Receive(), "STOPPING=1");
    EXPECT_EQ(agent->Wait(), 0);
    EXPECT_TRUE(tray.ClosedByService());
    const std::string settings = [&] {
        std::ifstream in(m_folder.Folder() / "tvcln.cfg");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_NE(settings.find(std::string("Name = ") + kNewName), std::string::npos) << settings;
}

TEST_F(TvAgentRequestsTest, RequestedUpdateCheckFetchesTheDescriptionAndSavesItsTime)
{
    QLTEST::ScriptedHttpServer updates;
    updates.Script("/app-info/main.json",
                   {.body = std::string(R"({"tv-agent": {")") + QL_UPDATE_PLATFORM +
                            R"(": {"uri": "http://127.0.0.1/tv-agent.run", "ver": "99.0.0.0"}}})"});
    QLTEST::WriteAgentSettings(m_folder.Folder(),
                               "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 0\nAutoUpdateLastCheck = 5\n"
                               "AutoUpdateUri = " +
                                   updates.Url("/app-info/main.json"),
                               kName, kPass);
    auto agent = Start();
    const fs::path socket = RequestSocket();
    ASSERT_FALSE(socket.empty());
    RequestClient tray(socket);
    tray.Request(MSG_REQUEST_CHECK_FOR_UPDATES);

    const fs::path log = m_folder.Folder() / "tvcln.log";
    const auto read = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Found, and not installed: nothing answers at the installer's address.
    ASSERT_TRUE(QLTEST::Eventually([&] { return read(log).find("Update client error.") != std::string::npos; }))
        << read(log);
    const std::string lines = read(log);
    EXPECT_NE(lines.find("Checked for updates."), std::string::npos);
    EXPECT_NE(lines.find("HTTP cannot connect."), std::string::npos) << lines;
    EXPECT_NE(lines.find("0x80004005"), std::string::npos);
    ASSERT_EQ(updates.Requests().size(), 1u);
    EXPECT_EQ(updates.Requests()[0].target, "/app-info/main.json");

    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->Wait(), 0);
    // The check's time is saved: the periodic check counts from it.
    const std::string settings = read(m_folder.Folder() / "tvcln.cfg");
    EXPECT_EQ(settings.find("AutoUpdateLastCheck = 5\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("AutoUpdateLastCheck = "), std::string::npos) << settings;
}

} // namespace
