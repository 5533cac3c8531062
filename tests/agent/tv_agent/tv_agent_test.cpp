// The service program as a process: its modes, its notices to systemd, its
// status pipe, its stop on SIGTERM or SIGINT and its exit statuses.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "platform/RuntimeFolder.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/Eventually.h"
#include "tests/support/StatusPipeClient.h"

namespace {

namespace fs = std::filesystem;
using QLTEST::AgentProcess;

// A copy of tv_agent in a folder of its own with its settings file, and a
// receiver of its notices to systemd.
class TvAgentTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_folder.Folder() / "tvcln.cfg") << "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 0\n";
    }

    std::vector<std::string> Environment() const { return m_folder.Environment({"NOTIFY_SOCKET=" + m_systemd.Path()}); }
    std::string Log() const { return m_folder.Log(); }

    // The files of this service's pipes in the folders where tray programs look.
    std::vector<fs::path> RuntimeFilesOfThisService() const
    {
        std::vector<fs::path> files;
        for (const std::string& runtime : QLPLATFORM::RuntimeFolder::ForClient()) {
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(runtime, error)) {
                const std::string name = entry.path().filename().string();
                const std::string suffix = "_" + m_serviceId;
                if (name.ends_with(suffix) || name.ends_with(suffix + ".lock")) {
                    files.push_back(entry.path());
                }
            }
        }
        return files;
    }

    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    const std::string& m_serviceId = m_folder.ServiceId();
    QLTEST::DatagramReceiver m_systemd{(m_folder.Scratch() / "notify").string()};
    const fs::path& m_program = m_folder.Program();
};

TEST_F(TvAgentTest, ServiceRunsUntilSigtermWithItsNoticesAndLogLines)
{
    AgentProcess agent(m_program, {"/service", "/service_id", m_serviceId}, Environment());
    ASSERT_EQ(m_systemd.Receive(20000), "READY=1");

    // A tray program connects to the status pipe of this service, which the
    // main loop's first pass makes just after readiness.
    QLTEST::StatusPipeClient tray(m_serviceId);
    EXPECT_TRUE(tray.Connected());
    // The request pipe is made by the request server's thread, beside it.
    EXPECT_TRUE(QLTEST::Eventually([this] { return RuntimeFilesOfThisService().size() == 4u; }))
        << "the status and request pipes' sockets and their lock files";

    agent.Signal(SIGTERM);
    EXPECT_EQ(m_systemd.Receive(), "STOPPING=1");
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_TRUE(RuntimeFilesOfThisService().empty()) << "a clean stop leaves nothing in the runtime folder";
    const std::string log = Log();
    for (const char* line : {"tv-agent (x86) initialized. Build date : ", "tv-agent started.", "AppMgr stop requested.",
                             "tv-agent closed."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_TRUE(tray.ClosedByService()) << "the service's end of the status pipe is closed";
}

TEST_F(TvAgentTest, ApplicationModeStopsOnSigintWithoutNotices)
{
    AgentProcess agent(m_program, {"/run_as_app", "/service_id", m_serviceId}, Environment());
    EXPECT_TRUE(QLTEST::Eventually([&] { return Log().find("tv-agent started.") != std::string::npos; }));
    agent.Signal(SIGINT);
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_NE(Log().find("tv-agent closed."), std::string::npos);
    EXPECT_EQ(m_systemd.Receive(100), std::nullopt) << "no notices outside the service mode";
}

TEST_F(TvAgentTest, ExitStatusesOfTheOtherModes)
{
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{}, 0},
        {{"/Install"}, 2},
        {{"/service_id"}, 2},
        {{"/unknown", "word"}, 0},
    };
    for (const auto& c : cases) {
        AgentProcess agent(m_program, c.args, Environment());
        EXPECT_EQ(agent.Wait(), c.status) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST_F(TvAgentTest, ServiceWhoseSettingsCannotBeLoadedEndsWithFailure)
{
    std::ofstream(m_folder.Folder() / "tvcln.key") << "\n";
    fs::permissions(m_folder.Folder() / "tvcln.key", fs::perms(0644));
    AgentProcess agent(m_program, {"/service", "/service_id", m_serviceId}, Environment());
    EXPECT_EQ(agent.Wait(), 1);
    EXPECT_EQ(m_systemd.Receive(100), "STOPPING=1") << "never ready";
}

} // namespace
