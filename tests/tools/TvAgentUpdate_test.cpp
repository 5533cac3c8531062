// The service program updating itself from the development gateway's update
// folder: it finds the newer version, downloads the installer and its
// signature, checks the signer pinned in its key file, starts the installer,
// tells its tray programs to restart and stops; a tampered installer is
// never started and the service keeps running.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "generated/QLVersion.h"
#include "platform/PrivateTempFolder.h"
#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/AgentSettingsFile.h"
#include "tests/support/CodeSigner.h"
#include "tests/support/DatagramReceiver.h"
#include "tests/support/Eventually.h"
#include "tests/support/InstallerRecorder.h"
#include "tests/support/RequestClient.h"
#include "tests/support/StatusPipeClient.h"
#include "tests/support/TempDir.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kInstallerName[] = "tv-agent-99.0.0.0.run";

class TvAgentUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string line = m_gateway.WaitForLine("updates ");
        ASSERT_FALSE(line.empty());
        const std::string description = line.substr(8);
        const std::string base = description.substr(0, description.rfind('/') + 1);
        std::ofstream(m_updates.Path() / "main.json") << R"({"tv-agent": {")" << QL_UPDATE_PLATFORM << R"(": {"uri": ")"
                                                      << base << kInstallerName << R"(", "ver": "99.0.0.0"}}})";
        QLTEST::WriteAgentSettings(m_folder.Folder(),
                                   "LogLevel = 5\nAutoLogin = 0\nCheckLocalServer = 0\nEnableAutoUpdate = 1\n"
                                   "AutoUpdateLastCheck = " +
                                       std::to_string(m_lastCheck) + "\nAutoUpdateUri = " + description,
                                   "", "");
        // The key file beside the settings pins the test's signer.
        const fs::path key = m_folder.Folder() / "tvcln.key";
        std::ofstream(key) << "UpdateSignerSha256 = " << m_signer.DigestHex() << "\n";
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    }

    void Publish(const std::string& installer, const std::string& signed_bytes)
    {
        std::ofstream(m_updates.Path() / kInstallerName, std::ios::binary) << installer;
        std::ofstream(m_updates.Path() / (std::string(kInstallerName) + ".p7s"), std::ios::binary)
            << m_signer.Sign(signed_bytes);
    }

    std::unique_ptr<QLTEST::AgentProcess> Start()
    {
        auto agent = std::make_unique<QLTEST::AgentProcess>(
            m_folder.Program(), std::vector<std::string>{"/service", "/service_id", m_folder.ServiceId()},
            m_folder.Environment({"NOTIFY_SOCKET=" + m_systemd.Path()}));
        EXPECT_EQ(m_systemd.Receive(20000), "READY=1");
        return agent;
    }

    // Not due at start: the periodic check waits a day, the tray asks for one.
    int64_t m_lastCheck =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    QLTEST::DatagramReceiver m_systemd{(m_folder.Scratch() / "notify").string()};
    QLTEST::TempDir m_updates;
    QLTEST::AgentProcess m_gateway{QL_DEV_GATEWAY_PROGRAM, {"--updates", m_updates.Path().string()}, {}, true};
    QLTEST::CodeSigner m_signer;
    QLTEST::InstallerRecorder m_recorder{m_folder.Scratch() / "installer-ran"};
};

TEST_F(TvAgentUpdateTest, ASignedUpdateIsInstalledTheTraysAreToldToRestartAndTheServiceStops)
{
    const std::string installer = m_recorder.Script();
    Publish(installer, installer);
    auto agent = Start();
    QLTEST::StatusPipeClient status(m_folder.ServiceId());
    ASSERT_TRUE(status.Connected());
    QLTEST::RequestClient tray(QLTEST::RequestClient::FindSocket(m_folder.ServiceId()));
    tray.Request(QLCOMMON::SVC_UI_PRTCL::MSG_REQUEST_CHECK_FOR_UPDATES);

    const auto notice = status.NextUpdateNotice();
    ASSERT_TRUE(notice.has_value()) << m_folder.Log();
    EXPECT_TRUE(notice->restart);
    EXPECT_EQ(notice->outcome, 0);
    const std::string path = QLPLATFORM::PrivateTempFolder(m_folder.Scratch().string()).Path() + "/" + kInstallerName;
    const std::vector<std::string> expected{path, "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NOSVCUI"};
    EXPECT_EQ(m_recorder.WaitForRun(), expected);
    // The service makes way for the installer by itself.
    EXPECT_EQ(agent->Wait(), 0);
    const std::string log = m_folder.Log();
    EXPECT_NE(log.find("Verified the updater."), std::string::npos);
    EXPECT_NE(log.find("Boot updater process."), std::string::npos);
    EXPECT_NE(log.find("tv-agent closed."), std::string::npos);
}

// A check that is due at start: the periodic one runs within a second.
class TvAgentPeriodicUpdateTest : public TvAgentUpdateTest {
protected:
    TvAgentPeriodicUpdateTest() { m_lastCheck = 5; }
};

TEST_F(TvAgentPeriodicUpdateTest, ATamperedInstallerIsNotStartedAndTheServiceKeepsRunning)
{
    const std::string installer = m_recorder.Script();
    Publish(installer + "echo tampered\n", installer);
    auto agent = Start();
    QLTEST::StatusPipeClient status(m_folder.ServiceId());
    ASSERT_TRUE(status.Connected());

    ASSERT_TRUE(QLTEST::Eventually([&] { return m_folder.Log().find("Update client error.") != std::string::npos; }))
        << m_folder.Log();
    const std::string log = m_folder.Log();
    EXPECT_NE(log.find("Failed to verify the updater."), std::string::npos);
    EXPECT_EQ(log.find("Boot updater process."), std::string::npos);
    // Still serving its tray programs, and never told them to restart.
    EXPECT_FALSE(status.ClosedByService(3s));
    EXPECT_FALSE(m_recorder.Ran());
    agent->Signal(SIGTERM);
    EXPECT_EQ(agent->Wait(), 0);
    EXPECT_FALSE(m_recorder.Ran());
}

} // namespace
