// The request tool against a running agent: it shows what the agent tells a
// tray program and changes its settings, never showing a password.

#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/AgentFolder.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProgramRun.h"

namespace {

using QLTEST::AgentProcess;
using QLTEST::ProgramRun;

constexpr char kPassword[] = "dev-Wombat-4410";

class DevRequestTest : public testing::Test {
protected:
    void SetUp() override
    {
        AgentProcess settings(QL_DEV_SETTINGS_PROGRAM,
                              {m_folder.Folder().string(), "Name=dev@example.com", "AutoLogin=0", "LogLevel=5",
                               "CheckLocalServer=0", "DisplayName=Desk 1"},
                              {}, true);
        settings.Write(std::string(kPassword) + "\n");
        settings.CloseInput();
        ASSERT_EQ(settings.Wait(), 0);
        m_agent = std::make_unique<AgentProcess>(
            m_folder.Program(), std::vector<std::string>{"/run_as_app", "/service_id", m_folder.ServiceId()},
            m_folder.Environment());
        // The agent answers once its request pipe is there.
        ASSERT_TRUE(QLTEST::Eventually([this] { return Request({"state"}).status == 0; }));
    }

    void TearDown() override
    {
        m_agent->Signal(SIGTERM);
        EXPECT_EQ(m_agent->Wait(), 0);
    }

    ProgramRun Request(std::vector<std::string> command) const
    {
        command.insert(command.begin(), {"--service-id", m_folder.ServiceId()});
        return ProgramRun::Of(QL_DEV_REQUEST_PROGRAM, command);
    }

    QLTEST::AgentFolder m_folder{QL_TV_AGENT_PROGRAM};
    std::unique_ptr<AgentProcess> m_agent;
};

TEST_F(DevRequestTest, ShowsAndChangesWhatATrayProgramWould)
{
    const ProgramRun state = Request({"state"});
    EXPECT_EQ(state.output, "state=0 error=0 code=0 text=\n");
    const ProgramRun permission = Request({"permission"});
    EXPECT_EQ(permission.status, 0);
    EXPECT_EQ(permission.output, "result=0x00000000 permitted=1 1 1\n");

    const ProgramRun set = Request({"set", "DisplayName=Desk 7", "HttpProxyPort=3128", "AutoLogin=0"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.output, "result=0x00000000\n");
    const ProgramRun settings = Request({"settings"});
    EXPECT_EQ(settings.status, 0);
    for (const char* line : {"result=0x00000000\n", "\nDisplayName=Desk 7\n", "\nHttpProxyPort=3128\n",
                             "\nName=dev@example.com\n", "\nPass=(set)\n", "\nHttpProxyPass=(empty)\n"}) {
        EXPECT_NE(settings.output.find(line), std::string::npos) << line << settings.output;
    }
    EXPECT_EQ(settings.output.find(kPassword), std::string::npos);

    // A value the settings file cannot hold is refused by the agent as a whole.
    const ProgramRun refused = Request({"set", "GroupName=G2", "DisplayName=a;b"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "result=0x80004005\n");
    EXPECT_EQ(Request({"settings"}).output.find("GroupName=G2"), std::string::npos);

    EXPECT_EQ(Request({"disconnect"}).output, "result=0x00000000\n");
}

TEST_F(DevRequestTest, RefusesBadUsageBeforeAsking)
{
    const std::vector<std::vector<std::string>> bad = {{"set"},
                                                       {"set", "Pass=secret"},
                                                       {"set", "NoSuchSetting=1"},
                                                       {"set", "HttpProxyPort=eighty"},
                                                       {"set", "AutoLogin=2"},
                                                       {"state", "extra"},
                                                       {"launch"},
                                                       {}};
    for (const auto& command : bad) {
        const ProgramRun run = Request(command);
        EXPECT_EQ(run.status, 2) << run.output;
    }
    // The refused commands asked nothing: the setting stands.
    EXPECT_NE(Request({"settings"}).output.find("\nDisplayName=Desk 1\n"), std::string::npos);
}

} // namespace
