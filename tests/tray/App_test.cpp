// The tray program's command line, its exit statuses and the "/user" start in
// the desktop session, composed for a session found by a stand-in locator and
// started by a stand-in launcher.

#include "tray/App.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/SystemLanguage.h"
#include "tests/support/TempDir.h"
#include "tray/SessionRelauncher.h"
#include "tray/SettingHandlerGui.h"
#include "win-common/error/WinErrors.h"
#include "win-common/messages/StrRes.h"

namespace {

using QLAGENTGUI::App;
using QLAGENTGUI::DesktopSession;
using QLAGENTGUI::SessionRelauncher;

struct Parsed {
    int32_t result;
    bool relaunch;
    std::wstring serviceId;
    int32_t logLevel;
    bool programFolder;
};

Parsed Parse(std::vector<const wchar_t*> arguments)
{
    arguments.insert(arguments.begin(), L"/opt/tv_agent/tv_agent_svc_ui");
    App app;
    const int32_t result = app.ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
    return {result, app.m_relaunch, app.m_service_id, app.m_log_level, !app.m_program_folder.empty()};
}

TEST(TrayCommandLine, Table)
{
    constexpr int32_t ok = QLCOMMON::S_OK;
    constexpr int32_t bad = QLCOMMON::E_FAIL;
    const struct {
        std::vector<const wchar_t*> arguments;
        Parsed expected;
    } cases[] = {
        {{}, {ok, false, L"", 0, false}},
        {{L"/user"}, {ok, true, L"", 0, false}},
        {{L"/user", L"/service_id", L"A-7"}, {ok, true, L"A-7", 0, true}},
        {{L"/service_id", L"any text at all"}, {ok, false, L"any text at all", 0, true}},
        {{L"/log_level", L"5"}, {ok, false, L"", 5, false}},
        {{L"/log_level", L"  +3"}, {ok, false, L"", 3, false}},
        {{L"/log_level", L"4x"}, {ok, false, L"", 4, false}},
        {{L"/unknown", L"value", L"/log_level", L"2"}, {ok, false, L"", 2, false}},
        {{L"/service_id"}, {bad, false, L"", 0, false}},
        {{L"/service_id", L"/user"}, {bad, false, L"", 0, false}},
        {{L"/log_level", L"abc"}, {bad, false, L"", 0, false}},
        {{L"/log_level", L"99999999999"}, {bad, false, L"", 0, false}},
        {{L"/log_level", L"-"}, {bad, false, L"", 0, false}},
        {{L"lonely"}, {bad, false, L"", 0, false}},
        {{L"/USER"}, {bad, false, L"", 0, false}},
        {{L"/log_level", nullptr}, {bad, false, L"", 0, false}},
    };
    for (const auto& c : cases) {
        std::wstring line;
        for (const wchar_t* argument : c.arguments) {
            line += std::wstring(argument == nullptr ? L"(null)" : argument) + L" ";
        }
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        const Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.result, c.expected.result);
        if (c.expected.result == ok) {
            EXPECT_EQ(parsed.relaunch, c.expected.relaunch);
            EXPECT_EQ(parsed.serviceId, c.expected.serviceId);
            EXPECT_EQ(parsed.logLevel, c.expected.logLevel);
            EXPECT_EQ(parsed.programFolder, c.expected.programFolder);
        }
    }
}

TEST(TrayCommandLine, ExitStatusesFitEightBits)
{
    EXPECT_EQ(App::ExitStatus(1), 1);
    EXPECT_EQ(App::ExitStatus(2), 2);
    EXPECT_EQ(App::ExitStatus(QLCOMMON::E_FAIL), 3);
    EXPECT_EQ(App::ExitStatus(0), 1);
    EXPECT_EQ(App::ExitStatus(-7), 1);
}

TEST(TrayLanguage, SystemLocaleDecides)
{
    QLTEST::TempDir etc;
    const struct {
        const char* systemLocale;
        const char* processLang;
        uint32_t index;
        const wchar_t* code;
    } cases[] = {
        {"LANG=ja_JP.UTF-8\n", "en_US.UTF-8", 1, L"ja"},
        {"LANG=de_DE.UTF-8\n", "ja_JP.UTF-8", 0, L"en"},
        {nullptr, "ja_JP.UTF-8", 1, L"ja"},
        {nullptr, "C", 0, L"en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processLang);
        std::filesystem::remove(etc.Path() / "locale.conf");
        if (c.systemLocale != nullptr) {
            std::ofstream(etc.Path() / "locale.conf") << c.systemLocale;
        }
        const std::string lang = c.processLang;
        QLPLATFORM::SystemLanguage::SetCurrent(
            std::make_shared<QLPLATFORM::SystemLanguage>(etc.Path().string(), [lang](const char* name) {
                return std::string(name) == "LANG" ? lang.c_str() : nullptr;
            }));
        const auto settings = std::make_shared<QLAGENTGUI::SettingHandlerGui>();
        App::PickLanguage(*settings);
        EXPECT_EQ(settings->m_language_index, c.index);
        EXPECT_EQ(settings->m_language_code, c.code);
        EXPECT_EQ(QLCOMMON::StrRes::s_uiLanguage, c.index);
    }
    QLPLATFORM::SystemLanguage::SetCurrent(nullptr);
}

class FakeLocator : public QLAGENTGUI::ISessionLocator {
public:
    std::optional<DesktopSession> ActiveGraphicalSession() override
    {
        ++asked;
        return session;
    }
    std::optional<DesktopSession> session;
    int asked = 0;
};

class FakeLauncher : public QLAGENTGUI::IUserLauncher {
public:
    int Launch(const DesktopSession& session, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) override
    {
        launches.push_back({session.uid, arguments, environment});
        return result;
    }
    struct Launched {
        uid_t uid;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
    };
    std::vector<Launched> launches;
    int result = 0;
};

class TrayRelaunchTest : public testing::Test {
protected:
    SessionRelauncher Relauncher(bool root)
    {
        return SessionRelauncher(m_locator, m_launcher, [root] { return root; });
    }

    std::shared_ptr<FakeLocator> m_locator = std::make_shared<FakeLocator>();
    std::shared_ptr<FakeLauncher> m_launcher = std::make_shared<FakeLauncher>();
};

TEST_F(TrayRelaunchTest, NotRootStartsNothing)
{
    m_locator->session = DesktopSession{1000, 1000, "alice", {}};
    EXPECT_EQ(Relauncher(false).Relaunch(L"/opt/tv_agent/tv_agent_svc_ui", L"A"), 1);
    EXPECT_EQ(m_locator->asked, 0);
    EXPECT_TRUE(m_launcher->launches.empty());
}

TEST_F(TrayRelaunchTest, NoActiveSessionStartsNothing)
{
    EXPECT_EQ(Relauncher(true).Relaunch(L"/opt/tv_agent/tv_agent_svc_ui", L""), ENOENT);
    EXPECT_TRUE(m_launcher->launches.empty());
}

TEST_F(TrayRelaunchTest, SessionOwnerGetsTheProgramWithItsDesktopVariablesOnly)
{
    m_locator->session = DesktopSession{
        1000,
        1000,
        "alice",
        {"DISPLAY=:0", "XAUTHORITY=/home/alice/.Xauthority", "WAYLAND_DISPLAY=wayland-0",
         "XDG_RUNTIME_DIR=/run/user/1000", "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "LANG=ja_JP.UTF-8",
         "LC_TIME=de_DE.UTF-8", "HOME=/home/alice", "USER=alice", "LOGNAME=alice", "PATH=/usr/bin:/bin",
         "XRDP_SESSION=1", "XRDP_SOCKET_PATH=/run/xrdp/sockdir", "LD_PRELOAD=/tmp/evil.so", "SSH_AUTH_SOCK=/tmp/agent",
         "DISPLAYX=:9", "=empty name", "no equals sign", "PYTHONPATH=/tmp"}};
    m_launcher->result = 0;
    EXPECT_EQ(Relauncher(true).Relaunch(L"/opt/tv_agent/tv_agent_svc_ui", L"A-7"), 0);
    ASSERT_EQ(m_launcher->launches.size(), 1U);
    const FakeLauncher::Launched& launched = m_launcher->launches[0];
    EXPECT_EQ(launched.uid, 1000U);
    EXPECT_EQ(launched.arguments, (std::vector<std::string>{"/opt/tv_agent/tv_agent_svc_ui", "/service_id", "A-7"}));
    EXPECT_EQ(launched.environment,
              (std::vector<std::string>{"DISPLAY=:0", "XAUTHORITY=/home/alice/.Xauthority", "WAYLAND_DISPLAY=wayland-0",
                                        "XDG_RUNTIME_DIR=/run/user/1000",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", "LANG=ja_JP.UTF-8",
                                        "LC_TIME=de_DE.UTF-8", "HOME=/home/alice", "USER=alice", "LOGNAME=alice",
                                        "PATH=/usr/bin:/bin", "XRDP_SESSION=1", "XRDP_SOCKET_PATH=/run/xrdp/sockdir"}));
}

TEST_F(TrayRelaunchTest, WithoutServiceIdOnlyTheProgramAndAFailedStartIsItsError)
{
    m_locator->session = DesktopSession{1000, 1000, "alice", {}};
    m_launcher->result = EACCES;
    EXPECT_EQ(Relauncher(true).Relaunch(L"/opt/tv_agent/tv_agent_svc_ui", L""), EACCES);
    ASSERT_EQ(m_launcher->launches.size(), 1U);
    EXPECT_EQ(m_launcher->launches[0].arguments, std::vector<std::string>{"/opt/tv_agent/tv_agent_svc_ui"});
    EXPECT_TRUE(m_launcher->launches[0].environment.empty());
}

} // namespace
