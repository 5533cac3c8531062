// The service program's start-up check of the local Remote Desktop server
// against a real xrdp, started from a copy of the installed configuration on a
// free port that the agent's registry store names. Skipped where xrdp is not
// installed.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/MachineRegistry.h"
#include "platform/TcpListenTable.h"
#include "platform/UnitStateBus.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/BoundTcpSocket.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"

namespace {

namespace fs = std::filesystem;
using QLTEST::AgentProcess;

const fs::path kXrdp = "/usr/sbin/xrdp";
const fs::path kXrdpIni = "/etc/xrdp/xrdp.ini";

class TvAgentXrdpTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kXrdp) || !fs::exists(kXrdpIni)) {
            GTEST_SKIP() << "xrdp is not installed (Debian's xrdp package): the agent's check against it is not run";
        }
        // Where systemd runs, the agent waits for xrdp.service itself, which is not this test's xrdp.
        const QLPLATFORM::UnitStateBus systemd;
        if (systemd.ManagerReach() == QLPLATFORM::IUnitState::Reach::Reachable &&
            systemd.ActiveState("xrdp.service") != "active") {
            GTEST_SKIP() << "xrdp.service is not running under this machine's systemd: the agent would wait for it";
        }
        // A free port, given up for xrdp to take.
        m_port = QLTEST::BoundTcpSocket("::").Port();

        // xrdp's own configuration with the port (a bare number: xrdp then listens
        // on "::", as Debian's does on 3389) and its log in the scratch folder.
        std::string ini;
        std::istringstream installed(QLTEST::FileContent(kXrdpIni));
        const std::regex port(R"(\s*port\s*=.*)");
        for (std::string line; std::getline(installed, line);) {
            if (std::regex_match(line, port)) {
                continue;
            }
            if (line.starts_with("LogFile=")) {
                line = "LogFile=" + (m_folder.Scratch() / "xrdp.log").string();
            } else if (line.starts_with("EnableSyslog=")) {
                line = "EnableSyslog=false";
            }
            ini += line + "\n";
            if (line == "[Globals]") {
                ini += "port=" + std::to_string(m_port) + "\n";
            }
        }
        std::ofstream(m_folder.Scratch() / "xrdp.ini") << ini;

        QLPLATFORM::MachineRegistry store(m_folder.StateFolder().string());
        ASSERT_EQ(store.CreateKey(QLPLATFORM::MachineRegistry::kRdpTcpKey), 0);
        ASSERT_EQ(store.SetValue(QLPLATFORM::MachineRegistry::kRdpTcpKey, "PortNumber",
                                 QLPLATFORM::RegistryFile::Dword(m_port)),
                  0);
    }

    std::unique_ptr<AgentProcess> StartXrdp()
    {
        auto xrdp = std::make_unique<AgentProcess>(
            kXrdp, std::vector<std::string>{"--nodaemon", "--config", (m_folder.Scratch() / "xrdp.ini").string()},
            std::vector<std::string>{});
        const QLPLATFORM::TcpListenTable listeners;
        EXPECT_TRUE(QLTEST::Eventually([&] { return listeners.Listening(m_port); })) << XrdpLog();
        return xrdp;
    }

    std::string XrdpLog() const
    {
        const fs::path log = m_folder.Scratch() / "xrdp.log";
        return fs::exists(log) ? QLTEST::FileContent(log) : "(no xrdp log)";
    }

    // Runs the agent until its check has begun its wait, then stops it; its log.
    std::string RunAgent(int checkTime)
    {
        std::ofstream(m_folder.Folder() / "tvcln.cfg", std::ios::trunc)
            << "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 1\nCheckTime = " << checkTime << "\n";
        fs::remove(m_folder.Folder() / "tvcln.log");
        AgentProcess agent(m_folder.Program(), {"/run_as_app", "/service_id", m_folder.ServiceId()},
                           m_folder.Environment());
        EXPECT_TRUE(QLTEST::Eventually([&] {
            const std::string log = m_folder.Log();
            return log.find("CheckLocalServer... Success") != std::string::npos &&
                   log.find("tv-agent started.") != std::string::npos;
        })) << m_folder.Log();
        // A check that did not find the port by then gives its end line, at once
        // or on the stop.
        agent.Signal(SIGTERM);
        EXPECT_EQ(agent.Wait(), 0);
        return m_folder.Log();
    }

    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    uint16_t m_port = 0;
};

TEST_F(TvAgentXrdpTest, AgentSeesXrdpListeningAndNotAfterItStops)
{
    std::unique_ptr<AgentProcess> xrdp = StartXrdp();
    // xrdp listens before the agent starts, so the check's first look at the
    // port finds it, however soon the stop comes.
    const std::string running = RunAgent(60);
    EXPECT_NE(running.find("CheckLocalServer...Start"), std::string::npos) << running;
    EXPECT_NE(running.find("CheckLocalServer... Success"), std::string::npos) << running;
    EXPECT_EQ(running.find("CheckLocalServer...End"), std::string::npos) << running;

    xrdp->Signal(SIGTERM);
    xrdp->Wait();
    const std::string stopped = RunAgent(1);
    EXPECT_NE(stopped.find("CheckLocalServer...End, error= "), std::string::npos) << stopped;
}

} // namespace
