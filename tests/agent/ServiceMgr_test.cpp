#include "agent/ServiceMgr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <fstream>

#include "platform/IUnitState.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"
#include "win-common/system/GetModulePath.h"
#include "win-common/text/StringUtils.h"

namespace {

namespace fs = std::filesystem;
using QLAGENT::ServiceMgr;

// Answers the unit states of a script, one a question, the last one for ever.
class ScriptedUnitState : public QLPLATFORM::IUnitState {
public:
    explicit ScriptedUnitState(std::deque<std::optional<std::string>> states) : m_states(std::move(states)) {}

    std::optional<std::string> ActiveState(const std::string& unit) const override
    {
        m_asked.push_back(unit);
        std::optional<std::string> state = m_states.front();
        if (m_states.size() > 1) {
            m_states.pop_front();
        }
        return state;
    }

    mutable std::deque<std::optional<std::string>> m_states;
    mutable std::vector<std::string> m_asked;
};

// A service manager whose units go to a temp folder and whose systemctl is a
// script that writes down its arguments and exits with the status the test sets.
class ServiceMgrTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_dir.Path() / "units");
        m_systemctl = m_dir.Path() / "systemctl";
        std::ofstream(m_systemctl) << "#!/bin/sh\necho \"$*\" >> " << (m_dir.Path() / "calls").string()
                                   << "\nexit $(cat " << (m_dir.Path() / "status").string()
                                   << " 2>/dev/null || echo 0)\n";
        fs::permissions(m_systemctl, fs::perms(0755));
        m_manager.SetUnitFolder((m_dir.Path() / "units").string());
        m_manager.SetSystemctl(m_systemctl.string());
        m_manager.SetNames(L"tvclient 7", L"telvanor Client Service 7", L"7");
    }

    void SystemctlExits(int status) { std::ofstream(m_dir.Path() / "status") << status; }
    std::string Calls() const
    {
        return fs::exists(m_dir.Path() / "calls") ? QLTEST::FileContent(m_dir.Path() / "calls") : "";
    }
    fs::path Unit() const { return m_dir.Path() / "units" / "tvclient_7.service"; }
    std::shared_ptr<ScriptedUnitState> States(std::deque<std::optional<std::string>> states)
    {
        auto scripted = std::make_shared<ScriptedUnitState>(std::move(states));
        m_manager.SetUnitState(scripted);
        return scripted;
    }

    QLTEST::TempDir m_dir;
    fs::path m_systemctl;
    ServiceMgr m_manager;
};

TEST_F(ServiceMgrTest, UnitNamesFollowTheServiceName)
{
    EXPECT_EQ(m_manager.UnitName(), "tvclient_7.service");
    m_manager.SetNames(L"tvclient", L"telvanor Client Service", L"");
    EXPECT_EQ(m_manager.UnitName(), "tvclient.service");
    EXPECT_EQ(ServiceMgr().UnitName(), "qlclient4.0.service");
}

TEST_F(ServiceMgrTest, InstallWritesTheUnitReloadsAndEnables)
{
    ASSERT_TRUE(m_manager.Install());
    const std::string unit = QLTEST::FileContent(Unit());
    const std::string program = QLCOMMON::StringUtils::WstringToString(QLCOMMON::GetModulePath(true));
    EXPECT_NE(unit.find("\nDescription=telvanor Client Service 7\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=\"" + program + "\" /service /service_id 7\n"), std::string::npos) << unit;
    for (const char* line :
         {"\nType=notify\n", "\nRestart=on-failure\n", "\nRestartSec=60\n", "\nWantedBy=multi-user.target\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    }
    struct stat info {};
    ASSERT_EQ(::stat(Unit().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(Calls(), "--no-ask-password daemon-reload\n--no-ask-password enable tvclient_7.service\n");

    // Installing again rewrites the unit in place.
    m_manager.SetNames(L"tvclient 7", L"renamed", L"7");
    ASSERT_TRUE(m_manager.Install());
    EXPECT_NE(QLTEST::FileContent(Unit()).find("\nDescription=renamed\n"), std::string::npos);
}

TEST_F(ServiceMgrTest, InstallFailsWhenSystemctlOrTheFolderFails)
{
    SystemctlExits(1);
    EXPECT_FALSE(m_manager.Install());
    SystemctlExits(0);
    m_manager.SetSystemctl("systemctl"); // never looked up in PATH
    EXPECT_FALSE(m_manager.Install());
    m_manager.SetSystemctl(m_systemctl.string());
    m_manager.SetUnitFolder((m_dir.Path() / "missing").string());
    EXPECT_FALSE(m_manager.Install());
}

TEST_F(ServiceMgrTest, RemoveDisablesAndDeletesAnExistingUnitOnly)
{
    States({"inactive"});
    EXPECT_FALSE(m_manager.Remove()) << "no unit to remove";
    EXPECT_EQ(Calls(), "");

    ASSERT_TRUE(m_manager.Install());
    fs::remove(m_dir.Path() / "calls");
    EXPECT_TRUE(m_manager.Remove());
    EXPECT_FALSE(fs::exists(Unit()));
    EXPECT_EQ(Calls(), "--no-ask-password disable tvclient_7.service\n--no-ask-password daemon-reload\n");
}

TEST_F(ServiceMgrTest, StopServiceReportsWhetherTheServiceWasSeenStopped)
{
    const struct {
        const char* name;
        std::deque<std::optional<std::string>> states;
        bool stopped;
        const char* calls;
    } cases[] = {
        {"running, then stopped", {"active", "inactive"}, true, "--no-ask-password stop tvclient_7.service\n"},
        {"running, then failed on its way out",
         {"active", "failed"},
         true,
         "--no-ask-password stop tvclient_7.service\n"},
        {"starting, then running, then stopped",
         {"activating", "active", "inactive"},
         true,
         "--no-ask-password stop tvclient_7.service\n"},
        {"still stopping when systemctl returned",
         {"active", "deactivating"},
         false,
         "--no-ask-password stop tvclient_7.service\n"},
        {"already stopped", {"inactive"}, false, ""},
        {"stopping already", {"deactivating"}, false, ""},
        {"no service manager to ask", {std::nullopt}, false, ""},
    };
    for (const auto& c : cases) {
        fs::remove(m_dir.Path() / "calls");
        const auto states = States(c.states);
        EXPECT_EQ(m_manager.StopService(), c.stopped) << c.name;
        EXPECT_EQ(Calls(), c.calls) << c.name;
        EXPECT_EQ(states->m_asked.front(), "tvclient_7.service");
    }
}

TEST_F(ServiceMgrTest, StatusIsReportedInServiceModeOnly)
{
    EXPECT_FALSE(m_manager.ReportStatus(ServiceMgr::ServiceState::Running));
}

} // namespace
