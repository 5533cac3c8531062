#include "agent/AppMgr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "agent/SettingMgr.h"
#include "agent/StatusSender.h"
#include "generated/QLVersion.h"
#include "platform/MachineRegistry.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/FileContent.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/StartUpState.h"
#include "tests/support/TempDir.h"
#include "win-common/log/EventLog.h"
#include "win-common/log/LogHooks.h"
#include "win-common/log/Logger.h"
#include "win-common/messages/ErrorMessage.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"
#include "win-common/util/AgentRoleSwitches.h"

namespace {

using namespace QLCOMMON;
using QLAGENT::AppMgr;

// The service's hook targets with a real log file and a real syslog socket.
class AppMgrHookTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EventLog::Open(L"tvclient", m_receiver.Path())); }
    void TearDown() override { EventLog::s_source.reset(); }

    // The priority of the next event, or "" when the marker comes first.
    std::string NextPriority()
    {
        EventLog::Report(LOG_INFO, L"marker");
        const auto datagram = m_receiver.Receive();
        if (!datagram || datagram->ends_with("]: marker")) {
            return "";
        }
        m_receiver.Receive(); // the marker itself
        return datagram->substr(0, datagram->find('>') + 1);
    }

    QLTEST::LogCapture m_log;
    QLTEST::TempDir m_dir;
    QLTEST::DatagramReceiver m_receiver{(m_dir.Path() / "log").string()};
    // Events need a settings store: the process's one, which other tests share.
    std::shared_ptr<QLAGENT::SettingMgr> m_store = QLAGENT::SettingMgr::GetInstance();
};

TEST_F(AppMgrHookTest, LogLineGoesToFileAndEventLogByLevel)
{
    const struct {
        int level;
        const char* priority;  // "" for no event
        const char* fileLevel; // "" for no file line
    } cases[] = {
        {0, "<30>", ""},  {1, "<30>", "INFO"}, {2, "<28>", "WARNING"}, {3, "<27>", "ERROR"},
        {4, "", "DEBUG"}, {5, "", "ANNOYING"}, {9, "<30>", ""},
    };
    for (const auto& c : cases) {
        const size_t before = m_log.Lines().size();
        AppMgr::WriteLogLine(static_cast<LogLevel>(c.level), L"line");
        const auto lines = m_log.Lines();
        if (*c.fileLevel == '\0') {
            EXPECT_EQ(lines.size(), before) << "level " << c.level;
        } else {
            ASSERT_EQ(lines.size(), before + 1) << "level " << c.level;
            EXPECT_TRUE(lines.back().ends_with(std::string("\tlevel:") + c.fileLevel + "\tusername:\tline"))
                << lines.back();
        }
        EXPECT_EQ(NextPriority(), c.priority) << "level " << c.level;
    }
}

TEST_F(AppMgrHookTest, ErrorLineIsAnErrorInFileAndEventLog)
{
    AppMgr::WriteErrorLine(L"messageid : \"ql-agent-029-001\"\tmessage : \"x\"");
    EXPECT_TRUE(
        m_log.Lines().back().ends_with("\tlevel:ERROR\tusername:\tmessageid : \"ql-agent-029-001\"\tmessage : \"x\""));
    EXPECT_EQ(NextPriority(), "<27>");

    // Too long for an event, still written to the file.
    AppMgr::WriteErrorLine(std::wstring(EventLog::kMaxTextLength + 1, L'e'));
    EXPECT_TRUE(m_log.Lines().back().ends_with("\t" + std::string(31840, 'e')));
    EXPECT_EQ(NextPriority(), "");
}

} // namespace

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using QLAGENT::AppMgr;
using QLAGENT::SettingMgr;
using QLCOMMON::ClientUpdateInfoItem;

// Waits for the stop token, as the Remote Desktop check waits for the server.
class WaitingCheck : public QLAGENT::ILocalServerCheck {
public:
    int32_t CheckLocalServer(std::stop_token stop) override
    {
        started.set_value();
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(1ms);
        }
        stopped = true;
        return 13;
    }
    std::promise<void> started;
    std::atomic<bool> stopped{false};
};

class RecordingServer : public QLAGENT::IRequestServer {
public:
    explicit RecordingServer(std::vector<std::string>& calls) : m_calls(calls) {}
    void Start() override { m_calls.push_back("start"); }
    void Stop() override { m_calls.push_back("stop"); }

private:
    std::vector<std::string>& m_calls;
};

class RecordingUpdater : public QLAGENT::IClientUpdater {
public:
    explicit RecordingUpdater(std::vector<std::wstring>& calls) : m_calls(calls) {}
    void SetEnableAutoUpdate(bool enable) override { Add(L"enable", enable ? L"1" : L"0"); }
    void SetAutoUpdateCheckInterval(int64_t seconds) override { Add(L"interval", std::to_wstring(seconds)); }
    void SetAutoUpdateLastCheck(int64_t seconds) override { Add(L"last", std::to_wstring(seconds)); }
    void SetAppName(const std::wstring& name) override { Add(L"app", name); }
    void SetPlatform(const std::wstring& platform) override { Add(L"platform", platform); }
    void SetAutoUpdateUri(const std::wstring& uri) override { Add(L"uri", uri); }
    void SetCurrentVersion(const std::wstring& version) override { Add(L"version", version); }
    void SetInstallerArgs(const std::wstring& args) override { Add(L"args", args); }
    void SetProxy(const QLCOMMON::ProxyInfo&) override { Add(L"proxy", L""); }
    void SetUpdateSigner(const QLCOMMON::CfgKeys::SignerDigest& digest) override
    {
        std::wstring hex;
        for (const uint8_t byte : digest) {
            hex += L"0123456789abcdef"[byte >> 4];
            hex += L"0123456789abcdef"[byte & 15];
        }
        Add(L"signer", hex);
    }
    int64_t GetAutoUpdateLastCheck() override { return 1234; }
    void StartAutoUpdate(RemoteConnectionTest, ResultCallback) override { Add(L"start", L""); }
    int32_t StartCheckForUpdates(bool, ResultCallback) override { return 0; }
    uint32_t UpdateClient(const ClientUpdateInfoItem& item, ProgressCallback progress, HookCallback) override
    {
        Add(L"update", item.ver);
        progress(10, 20);
        return installResult;
    }
    uint32_t installResult = 0;

private:
    void Add(const std::wstring& what, const std::wstring& value) { m_calls.push_back(what + L"=" + value); }
    std::vector<std::wstring>& m_calls;
};

// A manager whose program folder, registry store and log are the test's own.
class AppMgrLifecycleTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousLogger = std::move(QLCOMMON::Logger::s_instance);
        // As in the service, the shared store is the process's one (a test's own
        // store may have cleared the pointer when it went).
        QLCOMMON::SettingCommon::s_instance = SettingMgr::GetInstance().get();
        SettingMgr::GetInstance()->m_program_folder =
            QLCOMMON::StringUtils::StringToWstring(m_dir.Path().string()) + L"/";
        QLPLATFORM::MachineRegistry::SetCurrent(std::make_shared<QLPLATFORM::MachineRegistry>(
            (m_dir.Path() / "store").string(), (m_dir.Path() / "etc").string()));
    }
    void TearDown() override
    {
        QLCOMMON::SetLogHook(nullptr);
        QLCOMMON::SetErrorHook(nullptr);
        QLCOMMON::EventLog::s_source.reset();
        QLCOMMON::Logger::s_instance = std::move(m_previousLogger);
        QLPLATFORM::MachineRegistry::SetCurrent(nullptr);
    }

    void WriteSettings(const std::string& text) { std::ofstream(m_dir.Path() / "tvcln.cfg") << text; }

    // Runs the manager's loop on another thread; true when it returned in time.
    static bool RunReturns(AppMgr& app, const std::function<void()>& meanwhile = {})
    {
        auto done = std::async(std::launch::async, [&app] { app.Run(); });
        if (meanwhile) {
            meanwhile();
        }
        if (done.wait_for(10s) == std::future_status::ready) {
            return true;
        }
        app.RequestStop();
        done.wait();
        return false;
    }

    // What the start-ups of the test change in the process, put back after it.
    QLTEST::StartUpState m_startUp;
    QLTEST::TempDir m_dir;
    QLTEST::PipeFolder m_pipes;
    std::unique_ptr<QLCOMMON::Logger> m_previousLogger;
};

TEST_F(AppMgrLifecycleTest, FirstStartWritesDefaultsAndPreparesTheProcess)
{
    ::setenv("HTTP_PROXY", "http://proxy.invalid:3128", 1);
    ::setenv("https_proxy", "http://proxy.invalid:3128", 1);
    ::setenv("GRPC_DNS_RESOLVER", "ares", 1);
    AppMgr app;
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(fs::exists(m_dir.Path() / "tvcln.cfg"));
    EXPECT_EQ(std::getenv("HTTP_PROXY"), nullptr);
    EXPECT_EQ(std::getenv("https_proxy"), nullptr);
    EXPECT_STREQ(std::getenv("GRPC_DNS_RESOLVER"), "native");
    EXPECT_EQ(QLCOMMON::AgentRoleSwitches::s_eventLogCopy, 1);
    EXPECT_EQ(QLCOMMON::AgentRoleSwitches::s_relayPacing, 1);
    EXPECT_EQ(QLCOMMON::AgentRoleSwitches::s_agentReferenceIds, 1);
    const auto settings = SettingMgr::GetInstance();
    EXPECT_EQ(settings->m_app_edition, "telvanor");
    EXPECT_EQ(settings->m_app_version, app.m_version.ToString());
    EXPECT_EQ(settings->m_language_code, settings->m_language_index == 1 ? L"ja" : L"en");
    ASSERT_TRUE(QLCOMMON::Logger::s_instance);
    EXPECT_TRUE(QLCOMMON::LogHook);
    EXPECT_TRUE(QLCOMMON::ErrorHook);
    app.Close();
    // The default level 0 writes no line.
    EXPECT_FALSE(fs::exists(m_dir.Path() / "tvcln.log"));
}

TEST_F(AppMgrLifecycleTest, LogGoesToLogDirAtTheConfiguredLevel)
{
    fs::create_directory(m_dir.Path() / "logs");
    WriteSettings("LogLevel = 4\nLogDir = " + (m_dir.Path() / "logs").string() + "\n");
    AppMgr app;
    ASSERT_TRUE(app.Init());
    app.RequestStop();
    EXPECT_TRUE(RunReturns(app));
    app.Close();
    const std::string log = QLTEST::FileContent(m_dir.Path() / "logs" / "tvcln.log");
    for (const char* line : {"tv-agent (x86) initialized. Build date : ", "tv-agent started.", "AppMgr stop requested.",
                             "tv-agent closed."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(AppMgrLifecycleTest, RefusedKeyFileFailsTheStart)
{
    std::ofstream(m_dir.Path() / "tvcln.key") << "\n";
    fs::permissions(m_dir.Path() / "tvcln.key", fs::perms(0644));
    AppMgr app;
    EXPECT_FALSE(app.Init());
    app.Close();
}

TEST_F(AppMgrLifecycleTest, StopFromAnotherThreadEndsRun)
{
    AppMgr app;
    ASSERT_TRUE(app.Init());
    EXPECT_TRUE(RunReturns(app, [] {
        std::this_thread::sleep_for(20ms);
        AppMgr::RequestStopOfInstance();
    }));
    app.Close();
}

// A start-up run by one test leaves the tests after it the process they would
// find alone: a failure reported afterwards reads as it read before (here
// the proxy failure of a certificate pre-check, which the service's table
// renames).
TEST_F(AppMgrLifecycleTest, StartAndCloseLeaveTheReportsOfLaterTestsAsBefore)
{
    const auto reported = [] {
        QLTEST::HookRecorder recorder;
        QLCOMMON::ErrorMessage::Report(QLCOMMON::LogRecord().SetMessageId(QLCOMMON::RC_019_016_004), L"", 1, 0, true);
        return std::make_pair(recorder.ErrorLines(), recorder.Notices());
    };
    const auto before = reported();
    {
        QLTEST::StartUpState startUp;
        AppMgr app{AppMgr::Parts{}};
        ASSERT_TRUE(app.Init());
        app.Close();
        EXPECT_NE(reported(), before);
    }
    EXPECT_EQ(reported(), before);
}

TEST(AppMgrInstanceTest, InstanceLivesWithTheManager)
{
    {
        AppMgr app;
        EXPECT_EQ(AppMgr::s_instance, &app);
    }
    EXPECT_EQ(AppMgr::s_instance, nullptr);
    AppMgr::RequestStopOfInstance(); // nothing to stop: nothing happens
}

TEST_F(AppMgrLifecycleTest, RemoteDesktopCheckRunsBesideTheStartAndEndsAtClose)
{
    std::vector<std::string> serverCalls;
    auto check = std::make_shared<WaitingCheck>();
    AppMgr::Parts parts;
    parts.localServerCheck = check;
    parts.requestServer = std::make_unique<RecordingServer>(serverCalls);
    AppMgr app(std::move(parts));
    ASSERT_TRUE(app.Init());
    check->started.get_future().wait();
    EXPECT_FALSE(check->stopped);
    EXPECT_EQ(serverCalls, std::vector<std::string>{"start"});
    app.Close();
    EXPECT_TRUE(check->stopped);
    EXPECT_EQ(serverCalls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(AppMgrLifecycleTest, UpdaterGetsItsParametersAndItsFindingsAreActedOn)
{
    WriteSettings("EnableAutoUpdate = 1\nAutoUpdateCheckInterval = 600\nAutoUpdateLastCheck = 99\n"
                  "AutoUpdateUri = https://update.example/app-info/main.json\n");
    // The key file beside the settings pins the installers' signer.
    const std::string pin = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    std::ofstream(m_dir.Path() / "tvcln.key") << "UpdateSignerSha256 = " << pin << "\n";
    ASSERT_EQ(::chmod((m_dir.Path() / "tvcln.key").c_str(), 0600), 0);
    std::vector<std::wstring> calls;
    auto updater = std::make_unique<RecordingUpdater>(calls);
    RecordingUpdater& recorder = *updater;
    AppMgr::Parts parts;
    parts.updater = std::move(updater);
    AppMgr app(std::move(parts));
    ASSERT_TRUE(app.Init());
    const std::string platform = QL_UPDATE_PLATFORM;
    const std::vector<std::wstring> expected{L"enable=1",
                                             L"interval=600",
                                             L"last=99",
                                             L"app=tv-agent",
                                             L"platform=" + std::wstring(platform.begin(), platform.end()),
                                             L"uri=https://update.example/app-info/main.json",
                                             L"version=" + app.m_version.GetText(),
                                             L"args=/VERYSILENT /SUPPRESSMSGBOXES /NOSVCUI",
                                             L"signer=" + std::wstring(pin.begin(), pin.end())};
    EXPECT_EQ(calls, expected);
    // A native build: the machine it runs on is the machine it was built for.
    utsname host{};
    ASSERT_EQ(uname(&host), 0);
    EXPECT_EQ(platform, std::string("linux-") + host.machine);

    calls.clear();
    EXPECT_EQ(app.OnCheckForUpdates(0, ClientUpdateInfoItem{}), 0u);
    EXPECT_TRUE(calls.empty()) << "nothing found, nothing installed";
    EXPECT_EQ(SettingMgr::GetInstance()->m_auto_update_last_check, 1234);
    EXPECT_NE(QLTEST::FileContent(m_dir.Path() / "tvcln.cfg").find("AutoUpdateLastCheck = 1234"), std::string::npos);

    const ClientUpdateInfoItem item{L"tv-agent", L"desktop", L"https://update.example/x.run", L"9.0.0.0", L""};
    recorder.installResult = 0x80004005;
    EXPECT_EQ(app.OnCheckForUpdates(0, item), 0x80004005u);
    EXPECT_EQ(calls, std::vector<std::wstring>{L"update=9.0.0.0"});

    recorder.installResult = 0;
    QLAGENT::StatusSender* const record = &app.m_broadcast_status.Record();
    EXPECT_EQ(app.OnCheckForUpdates(0, item), 0u);
    {
        std::lock_guard guard(record->m_lock);
        EXPECT_TRUE(record->m_update_restart);
        EXPECT_EQ(record->m_update_result, 0);
    }
    // The installer runs: the service makes way, also when its loop has not started.
    calls.clear();
    EXPECT_TRUE(RunReturns(app));
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"proxy=", L"start="}));
    app.Close();
}

} // namespace
