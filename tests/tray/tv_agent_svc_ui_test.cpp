// The tray program as a process: its exit statuses, and its link to the real
// service program (offscreen), which it asks for the connection state and the
// settings.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/AgentSettingsFile.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/RequestClient.h"
#include "tests/support/ScriptedPipeServer.h"
#include "tests/support/TempDir.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"

namespace {

namespace fs = std::filesystem;
using QLTEST::AgentProcess;

class TrayProgramTest : public testing::Test {
protected:
    // Offscreen, with its log and crash dump folder in the test's scratch folder.
    std::vector<std::string> Environment() const
    {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_STATE_HOME=" + StateHome().string(), "HOME=" + m_dir.Path().string()};
    }
    fs::path StateHome() const { return m_dir.Path() / "state"; }
    fs::path LogFile() const { return StateHome() / "tv_agent" / "tvcln.gui.log"; }
    std::string Log() const { return fs::exists(LogFile()) ? QLTEST::FileContent(LogFile()) : ""; }

    QLTEST::TempDir m_dir;
};

TEST_F(TrayProgramTest, ExitStatuses)
{
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"/service_id"}, 3},
        {{"/service_id", "/user"}, 3},
        {{"/log_level", "letters"}, 3},
        {{"/unknown", "value", "lonely"}, 3},
        // Ends after the attempt to start in the desktop session, whatever it gave:
        // here no session (or no root) is found.
        {{"/user"}, 2},
        {{"/unknown", "value", "/user", "/service_id", "A"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        AgentProcess tray(QL_TRAY_PROGRAM, c.arguments, Environment());
        EXPECT_EQ(tray.Wait(), c.status);
    }
    EXPECT_FALSE(fs::exists(LogFile())) << "a program that shows nothing opened its log";
}

TEST_F(TrayProgramTest, ReadsTheServiceStateAndLoadsItsSettings)
{
    QLTEST::AgentFolder service(QL_TV_AGENT_PROGRAM);
    QLTEST::WriteAgentSettings(service.Folder(),
                               "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 0\nDisplayName = Desk 9\n",
                               "alice@example.com", "pw-Quokka-7731");
    QLTEST::DatagramReceiver systemd((service.Scratch() / "notify").string());
    AgentProcess agent(service.Program(), {"/service", "/service_id", service.ServiceId()},
                       service.Environment({"NOTIFY_SOCKET=" + systemd.Path()}));
    ASSERT_EQ(systemd.Receive(20000), "READY=1");

    AgentProcess tray(QL_TRAY_PROGRAM, {"/service_id", service.ServiceId(), "/log_level", "5"}, Environment());
    EXPECT_TRUE(QLTEST::Eventually([&] {
        const std::string log = Log();
        return log.find("Connection state shown.") != std::string::npos &&
               log.find("Settings loaded.") != std::string::npos;
    })) << Log();
    const std::string log = Log();
    // Not logged in: state 0. The settings carry the service's version.
    EXPECT_TRUE(std::regex_search(log, std::regex("Connection state shown\\.\"\tstate : 0\t"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Settings loaded\\.\"\thr : 0\tAppVersion : \"[0-9]"))) << log;
    EXPECT_EQ((fs::status(LogFile().parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);

    tray.Signal(SIGTERM);
    tray.Wait();
    agent.Signal(SIGTERM);
    EXPECT_EQ(agent.Wait(), 0);
}

// An update notice that asks for a restart ends the program (status 1) and
// starts the restart script beside it with the program's path and service id.
TEST_F(TrayProgramTest, RestartNoticeEndsTheProgramAndStartsTheScript)
{
    const fs::path folder = m_dir.Path() / "program";
    fs::create_directory(folder);
    const fs::path program = QLTEST::CopyProgram(QL_TRAY_PROGRAM, folder);
    const fs::path started = m_dir.Path() / "started";
    std::ofstream(folder / "reboot_svc_ui.sh") << "echo \"$@\" > '" << started.string() << "'\n";
    // The service's side, where the program looks for it.
    const std::string serviceId = "tray-restart-" + std::to_string(::getpid());
    QLTEST::ScriptedPipeServer status(L"tv_agent_gui_msg_from_svc_" + std::wstring(serviceId.begin(), serviceId.end()));

    AgentProcess tray(program, {"/service_id", serviceId}, Environment());
    ASSERT_TRUE(QLTEST::Eventually([&] { return status.Connections() == 1; }));
    QLCOMMON::SVC_UI_PRTCL::ResponseCheckForUpdates notice;
    notice.result = 0;
    notice.restart = true;
    status.Push({QLTEST::RequestClient::Frame(notice)});
    EXPECT_EQ(tray.Wait(), 1);
    EXPECT_TRUE(QLTEST::Eventually([&] { return fs::exists(started) && fs::file_size(started) > 0; }));
    EXPECT_EQ(QLTEST::FileContent(started), program.string() + " /service_id " + serviceId + "\n");
}

} // namespace
