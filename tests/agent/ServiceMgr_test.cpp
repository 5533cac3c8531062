/*
 * Checks how ServiceMgr installs, removes and stops a systemd service, without touching the
 * machine's own units. The fixture sends unit files to a temporary folder and puts a shell script
 * in the place of systemctl, which appends its arguments to one file and takes its exit status
 * from another. A test sets these up, calls the manager and compares the unit's text, the recorded
 * calls and the value returned; for stopping and removing, the unit's states come from a scripted
 * list. Two tests hand the unit to the real systemd-analyze and are skipped where it is not found.
 */
#include "agent/ServiceMgr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>

#include "platform/MachineRegistry.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/FileContent.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedUnitState.h"
#include "tests/support/TempDir.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/system/GetModulePath.h"
#include "win-common/text/StringUtils.h"

namespace {

namespace fs = std::filesystem;
using QLAGENT::ServiceMgr;

// A service manager whose units go to a temp folder and whose systemctl is a
// script that writes down its arguments and exits with the status the test sets.
class ServiceMgrTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_dir.Path() / "units");
        m_systemctl = m_dir.Path() / "systemctl";
        // Each run appends one line, so the file shows the calls in their order. Without a status
        // file the script exits with 0, so systemctl succeeds until a test says otherwise. The
        // stream must be closed before the script is run, since a file open for writing cannot be
        // executed; as a temporary it is closed at the end of the statement.
        std::ofstream(m_systemctl) << "#!/bin/sh\necho \"$*\" >> " << (m_dir.Path() / "calls").string()
                                   << "\nexit $(cat " << (m_dir.Path() / "status").string()
                                   << " 2>/dev/null || echo 0)\n";
        fs::permissions(m_systemctl, fs::perms(0755));
        m_manager.SetUnitFolder((m_dir.Path() / "units").string());
        m_manager.SetSystemctl(m_systemctl.string());
        // The name has a blank in it, which the unit's file name cannot keep: "tvclient 7" becomes
        // "tvclient_7.service".
        m_manager.SetNames(L"tvclient 7", L"telvanor Client Service 7", L"7");
    }

    void SystemctlExits(int status) { std::ofstream(m_dir.Path() / "status") << status; }
    std::string Calls() const
    {
        // The script makes the file on its first run, so a missing file means that systemctl was
        // not called.
        return fs::exists(m_dir.Path() / "calls") ? QLTEST::FileContent(m_dir.Path() / "calls") : "";
    }
    fs::path Unit() const { return m_dir.Path() / "units" / "tvclient_7.service"; }
    std::shared_ptr<QLTEST::ScriptedUnitState> States(std::deque<std::optional<std::string>> states)
    {
        // Shared between the manager, which asks it for states, and the test, which can look up
        // afterwards which units were asked for.
        auto scripted = std::make_shared<QLTEST::ScriptedUnitState>(std::move(states));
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
    // A manager that was given no names falls back to a built-in one.
    EXPECT_EQ(ServiceMgr().UnitName(), "qlclient4.0.service");
}

TEST_F(ServiceMgrTest, InstallWritesTheUnitReloadsAndEnables)
{
    ASSERT_TRUE(m_manager.Install());
    const std::string unit = QLTEST::FileContent(Unit());
    // No program folder is set here, so the unit starts the running program, which is the test
    // itself.
    const std::string program = QLCOMMON::StringUtils::WstringToString(QLCOMMON::GetModulePath(true));
    // The line breaks on both sides make sure that a whole line matches and not a part of a longer
    // one.
    EXPECT_NE(unit.find("\nDescription=telvanor Client Service 7\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStart=\"" + program + "\" /service /service_id 7\n"), std::string::npos) << unit;
    for (const char* line :
         {"\nType=notify\n", "\nRestart=on-failure\n", "\nRestartSec=60\n", "\nWantedBy=multi-user.target\n"}) {
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    }
    struct stat info {};
    ASSERT_EQ(::stat(Unit().c_str(), &info), 0);
    // The mask keeps the permission bits together with setuid, setgid and sticky, and drops the
    // file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // The reload comes first, so that systemd knows the new unit by the time it is enabled.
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
    // A missing unit folder is a failure; Install does not create it.
    m_manager.SetUnitFolder((m_dir.Path() / "missing").string());
    EXPECT_FALSE(m_manager.Install());
}

TEST_F(ServiceMgrTest, RemoveDisablesAndDeletesAnExistingUnitOnly)
{
    States({"inactive"});
    EXPECT_FALSE(m_manager.Remove()) << "no unit to remove";
    // Without a unit file, Remove gives up before it runs systemctl at all.
    EXPECT_EQ(Calls(), "");

    ASSERT_TRUE(m_manager.Install());
    // Clears away the calls of Install, so that those of Remove stand alone.
    fs::remove(m_dir.Path() / "calls");
    EXPECT_TRUE(m_manager.Remove());
    EXPECT_FALSE(fs::exists(Unit()));
    // There is no stop among the calls, as the scripted state is "inactive". Disabling works from
    // the unit file and so belongs before its deletion; the reload then makes systemd forget the
    // unit.
    EXPECT_EQ(Calls(), "--no-ask-password disable tvclient_7.service\n--no-ask-password daemon-reload\n");
}

TEST_F(ServiceMgrTest, StopServiceReportsWhetherTheServiceWasSeenStopped)
{
    // Each list gives the states in the order in which they are asked for. With {"active",
    // "deactivating"} the stop is issued, but the last state is not an end state, so the answer is
    // false. A unit found inactive, already deactivating or without any state leads to no
    // systemctl call.
    const struct {
        const char* name;
        std::deque<std::optional<std::string>> states;
        // True means that this call stopped the service and saw it end. For a service that was
        // already down it is false.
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
        // Removing a file that does not exist is not an error, which matters for the first case
        // and after those that made no call.
        fs::remove(m_dir.Path() / "calls");
        const auto states = States(c.states);
        EXPECT_EQ(m_manager.StopService(), c.stopped) << c.name;
        EXPECT_EQ(Calls(), c.calls) << c.name;
        EXPECT_EQ(states->Asked().front(), "tvclient_7.service");
    }
}

// What systemd makes of the unit: nothing to complain about. Skipped where the
// tool is missing (it comes with Debian's "systemd" package).
std::optional<std::string> VerifyComplaints(const fs::path& unit)
{
    const std::optional<fs::path> analyze = QLTEST::ProgramRun::Find("systemd-analyze");
    if (!analyze) {
        return std::nullopt;
    }
    const QLTEST::ProgramRun run = QLTEST::ProgramRun::Of(*analyze, {"verify", unit.string()});
    // A failed run is turned into text, so that a nonzero exit without any output does not pass
    // for a unit without complaints.
    return run.status == 0 ? run.output : "exit status " + std::to_string(run.status) + ": " + run.output;
}

// Each line of the unit, as systemd reads it.
std::vector<std::string> UnitLines(const std::string& unit)
{
    std::vector<std::string> lines;
    std::stringstream text(unit);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ServiceMgrTest, UnitConfinesTheServiceToWhatItNeeds)
{
    const fs::path program = m_dir.Path() / "opt";
    fs::create_directory(program);
    m_manager.SetProgramFolder(program.string());
    ASSERT_TRUE(m_manager.Install());
    const std::vector<std::string> lines = UnitLines(QLTEST::FileContent(Unit()));
    const std::string expected[] = {
        "LimitNOFILE=" + std::to_string(ServiceMgr::kDescriptorLimit),
        "NoNewPrivileges=yes",
        "ProtectSystem=strict",
        "ReadWritePaths=\"" + program.string() + "/\"",
        "RuntimeDirectory=tvclient",
        "RuntimeDirectoryMode=0755",
        "RuntimeDirectoryPreserve=yes",
        "StateDirectory=tv_agent",
        "Environment=TMPDIR=/var/lib/tv_agent",
        "PrivateTmp=yes",
        "ProtectHome=read-only",
        "ProtectKernelTunables=yes",
        "ProtectControlGroups=yes",
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK",
        "LockPersonality=yes",
        "MemoryDenyWriteExecute=yes",
        "CapabilityBoundingSet=CAP_CHOWN CAP_DAC_OVERRIDE CAP_FOWNER CAP_KILL CAP_SETGID CAP_SETUID",
    };
    const auto service = std::find(lines.begin(), lines.end(), "[Service]");
    const auto install = std::find(lines.begin(), lines.end(), "[Install]");
    // Fatal, because counting over a range whose end lies before its start is undefined. It also
    // fails when the [Service] section is missing.
    ASSERT_LT(service, install);
    for (const std::string& line : expected) {
        // Counted between the two section headings, since systemd ignores a setting that stands in
        // the wrong section. Exactly one match also rules out a repeated line.
        EXPECT_EQ(std::count(service, install, line), 1) << line;
    }
    // The folders the service writes are the ones its code uses.
    EXPECT_EQ("/run/tvclient", std::string(QLPLATFORM::RuntimeFolder::kSystemFolder));
    // systemd makes a RuntimeDirectory under /run and a StateDirectory under /var/lib. The names
    // in the unit and the constants in the code must therefore change together, or the service
    // would write to a folder that ProtectSystem=strict keeps read-only.
    EXPECT_EQ("/var/lib/tv_agent", std::string(QLPLATFORM::MachineRegistry::kDefaultFolder));
    // Room for the descriptors of every pipe client the service keeps.
    EXPECT_GT(ServiceMgr::kDescriptorLimit, 4 * QLCOMMON::NamedPipe::kMaxClients);
}

TEST_F(ServiceMgrTest, LogFolderOfTheSettingsFileIsWritableToo)
{
    const fs::path program = m_dir.Path() / "opt";
    fs::create_directory(program);
    m_manager.SetProgramFolder(program.string());
    // Reads the unit again at each call, so the same lambda serves both installs.
    const auto writable = [&] {
        std::vector<std::string> found;
        for (const std::string& line : UnitLines(QLTEST::FileContent(Unit()))) {
            if (line.starts_with("ReadWritePaths=")) {
                found.push_back(line);
            }
        }
        return found;
    };
    std::ofstream(program / "tvcln.cfg") << "LogLevel = 3\nLogDir = /var/log/tv agent\n";
    ASSERT_TRUE(m_manager.Install());
    // The quotes keep the blank in the path from splitting it in two. The minus sign in front of
    // the path tells systemd to ignore a folder that does not exist.
    EXPECT_EQ(writable(), (std::vector<std::string>{"ReadWritePaths=\"" + program.string() + "/\"",
                                                    "ReadWritePaths=\"-/var/log/tv agent\""}))
        << "a folder that is missing at the start does not stop the service";

    // A folder named relative to the working folder is not one systemd can be told of.
    std::ofstream(program / "tvcln.cfg") << "LogDir = logs\n";
    ASSERT_TRUE(m_manager.Install());
    // What remains is the line of the program folder; the relative path is left out.
    EXPECT_EQ(writable().size(), 1u);
}

TEST_F(ServiceMgrTest, ReadingTheLogFolderLeavesTheProcessStoreAsItWas)
{
    const fs::path program = m_dir.Path() / "opt";
    fs::create_directory(program);
    std::ofstream(program / "tvcln.cfg") << "LogDir = /var/log/tv agent\n";
    m_manager.SetProgramFolder(program.string());
    {
        // Constructing a store makes it the process-wide instance. Install reads the settings file
        // too, and must leave that pointer on this store and not on one of its own that is gone by
        // now.
        QLCOMMON::SettingCommon own;
        ASSERT_TRUE(m_manager.Install());
        EXPECT_EQ(QLCOMMON::SettingCommon::s_instance, &own);
    }
    ASSERT_TRUE(m_manager.Install());
    // The same without a store in the process: the pointer has to be null again afterwards.
    EXPECT_EQ(QLCOMMON::SettingCommon::s_instance, nullptr);
}

TEST_F(ServiceMgrTest, SystemdFindsNothingWrongWithTheUnit)
{
    // A program folder whose name holds what the unit's quoting must carry.
    const fs::path program = m_dir.Path() / "opt \"x\" \\ 100% $HOME";
    fs::create_directories(program);
    std::ofstream(program / "tvcln.cfg") << "LogDir = " << (m_dir.Path() / "log 50%").string() << "\n";
    m_manager.SetProgramFolder(program.string());
    ASSERT_TRUE(m_manager.Install());
    const std::optional<std::string> complaints = VerifyComplaints(Unit());
    if (!complaints) {
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package \"systemd\")";
    }
    EXPECT_EQ(*complaints, "") << QLTEST::FileContent(Unit());
}

TEST_F(ServiceMgrTest, ExposureOfTheServiceIsLow)
{
    m_manager.SetProgramFolder((m_dir.Path()).string());
    ASSERT_TRUE(m_manager.Install());
    const std::optional<fs::path> analyze = QLTEST::ProgramRun::Find("systemd-analyze");
    if (!analyze) {
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package \"systemd\")";
    }
    // With --offline=true the unit file itself is rated, so no running systemd has to know the
    // unit.
    const QLTEST::ProgramRun run = QLTEST::ProgramRun::Of(*analyze, {"security", "--offline=true", Unit().string()});
    const std::string marker = "Overall exposure level for tvclient_7.service: ";
    const std::size_t at = run.output.find(marker);
    ASSERT_NE(at, std::string::npos) << run.output;
    // stod reads the number behind the marker and stops at the first character that does not
    // belong to it, so the rating's words after it do no harm.
    const double exposure = std::stod(run.output.substr(at + marker.size()));
    // 9.6 of 10 without the confinement; the rest is what a root network service needs.
    EXPECT_LT(exposure, 5.0) << run.output;
}

TEST_F(ServiceMgrTest, StatusIsReportedInServiceModeOnly)
{
    // The test program does not run as a service, so the report is not made and the call returns
    // false.
    EXPECT_FALSE(m_manager.ReportStatus(ServiceMgr::ServiceState::Running));
}

} // namespace
