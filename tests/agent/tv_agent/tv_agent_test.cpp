// The service program as a process: its modes, its notices to systemd, its
// status pipe, its stop on SIGTERM or SIGINT and its exit statuses.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "pipe/NamedPipe.h"
#include "pipe/PipeName.h"
#include "support/AgentProcess.h"
#include "support/DatagramReceiver.h"
#include "support/FileContent.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using QLTEST::AgentProcess;

// A copy of tv_agent in a folder of its own with its settings file; its crash
// dumps go to the test's folder too.
class TvAgentTest : public testing::Test {
protected:
    void SetUp() override
    {
        program = QLTEST::CopyProgram(QL_TV_AGENT_PROGRAM, dir.Path() / "opt");
        std::ofstream(dir.Path() / "opt" / "tvcln.cfg") << "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 0\n";
    }

    std::vector<std::string> Environment() const
    {
        return {"NOTIFY_SOCKET=" + systemd.Path(), "TMPDIR=" + dir.Path().string()};
    }

    std::string Log() const
    {
        const fs::path log = dir.Path() / "opt" / "tvcln.log";
        return fs::exists(log) ? QLTEST::FileContent(log) : "";
    }

    // A distinct service id per run, so that runs side by side have their own pipes.
    const std::string serviceId = "it" + std::to_string(::getpid());
    QLTEST::TempDir dir;
    QLTEST::DatagramReceiver systemd{(dir.Path() / "notify").string()};
    fs::path program;
};

TEST_F(TvAgentTest, ServiceRunsUntilSigtermWithItsNoticesAndLogLines)
{
    AgentProcess agent(program, {"/service", "/service_id", serviceId}, Environment());
    ASSERT_EQ(systemd.Receive(20000), "READY=1");

    // A tray program connects to the status pipe of this service.
    QLCOMMON::NamedPipe tray;
    const std::wstring pipe(QLCOMMON::PipeName::kStatus);
    const std::wstring name = pipe + L"_" + std::wstring(serviceId.begin(), serviceId.end());
    // The pipe is made by the main loop's first pass, just after readiness.
    for (int i = 0; i < 2000 && !tray.Open(name); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(tray.IsConnected());

    agent.Signal(SIGTERM);
    EXPECT_EQ(systemd.Receive(), "STOPPING=1");
    EXPECT_EQ(agent.Wait(), 0);
    const std::string log = Log();
    for (const char* line : {"tv-agent (x86) initialized. Build date : ", "tv-agent started.", "AppMgr stop requested.",
                             "tv-agent closed."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    uint32_t available = 0;
    for (int i = 0; i < 100 && tray.Peek(&available) && available > 0; ++i) {
        tray.Read(nullptr, available);
    }
    EXPECT_FALSE(tray.Peek(&available)) << "the service's end of the status pipe is closed";
}

TEST_F(TvAgentTest, ApplicationModeStopsOnSigintWithoutNotices)
{
    AgentProcess agent(program, {"/run_as_app", "/service_id", serviceId}, Environment());
    for (int i = 0; i < 2000 && Log().find("tv-agent started.") == std::string::npos; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    agent.Signal(SIGINT);
    EXPECT_EQ(agent.Wait(), 0);
    EXPECT_NE(Log().find("tv-agent closed."), std::string::npos);
    EXPECT_EQ(systemd.Receive(100), std::nullopt) << "no notices outside the service mode";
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
        AgentProcess agent(program, c.args, Environment());
        EXPECT_EQ(agent.Wait(), c.status) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST_F(TvAgentTest, ServiceWhoseSettingsCannotBeLoadedEndsWithFailure)
{
    std::ofstream(dir.Path() / "opt" / "tvcln.key") << "\n";
    fs::permissions(dir.Path() / "opt" / "tvcln.key", fs::perms(0644));
    AgentProcess agent(program, {"/service", "/service_id", serviceId}, Environment());
    EXPECT_EQ(agent.Wait(), 1);
    EXPECT_EQ(systemd.Receive(100), "STOPPING=1") << "never ready";
}

} // namespace
