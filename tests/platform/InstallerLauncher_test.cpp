#include "platform/InstallerLauncher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <systemd/sd-daemon.h>

#include "platform/UniqueFd.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::InstallerLauncher;

class InstallerLauncherTest : public testing::Test {
protected:
    // A script that notes its pid, the /proc stat line of its process, where
    // its standard streams lead, its open descriptors and its arguments, then
    // writes "done".
    fs::path Script()
    {
        fs::path script = m_dir.Path() / "installer.sh";
        const std::string out = "'" + m_dir.Path().string() + "/";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "cat /proc/$$/stat > " << out << "stat'\n"
                              << "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                              << "echo \"$streams\" > " << out << "streams'\n"
                              << "ls /proc/$$/fd > " << out << "fds'\n"
                              << "for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done > " << out << "args'\n"
                              << "echo done > " << out << "done'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    bool Done() const
    {
        return QLTEST::Eventually([this] { return fs::exists(m_dir.Path() / "done"); });
    }

    QLTEST::TempDir m_dir;
};

TEST_F(InstallerLauncherTest, SpawnedInstallerRunsInASessionOfItsOwnWithoutOurStreams)
{
    const fs::path script = Script();
    // A descriptor of ours that is not close-on-exec stays behind all the same.
    const QLPLATFORM::UniqueFd ours(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(ours.IsValid());
    ASSERT_EQ(InstallerLauncher::Spawn({script.string(), "/VERYSILENT", "two words", ""}), 0);
    ASSERT_TRUE(Done());
    std::istringstream fds(QLTEST::FileContent(m_dir.Path() / "fds"));
    for (std::string fd; fds >> fd;) {
        EXPECT_NE(fd, std::to_string(ours.Get()));
    }
    // "pid (comm) state ppid pgrp session ...": a new session, made by the child
    // that forked it (so the installer cannot take a terminal back).
    std::istringstream stat(QLTEST::FileContent(m_dir.Path() / "stat"));
    std::string pid;
    std::string comm;
    std::string state;
    std::string parent;
    std::string group;
    std::string session;
    stat >> pid >> comm >> state >> parent >> group >> session;
    EXPECT_NE(session, std::to_string(::getsid(0)));
    EXPECT_EQ(group, session);
    EXPECT_NE(session, pid);
    EXPECT_NE(std::to_string(::getpid()), parent);
    EXPECT_EQ(QLTEST::FileContent(m_dir.Path() / "streams"), "/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_EQ(QLTEST::FileContent(m_dir.Path() / "args"), "/VERYSILENT\ntwo words\n\n");
    // The child that started it has been reaped: no child of ours is left.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(InstallerLauncherTest, AnInstallerThatCannotBeRunGivesItsErrno)
{
    const fs::path plain = m_dir.Path() / "plain.run";
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path garbage = m_dir.Path() / "garbage.run";
    std::ofstream(garbage) << "no program";
    fs::permissions(garbage, fs::perms::owner_all);
    struct Case {
        std::vector<std::string> argv;
        int error;
    };
    const std::vector<Case> cases = {
        {{(m_dir.Path() / "missing.run").string()}, ENOENT},
        {{plain.string()}, EACCES},
        {{garbage.string()}, ENOEXEC},
        {{"relative.run"}, EINVAL},
        {{}, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "no vector" : c.argv[0]);
        EXPECT_EQ(InstallerLauncher::Spawn(c.argv), c.error);
        EXPECT_EQ(InstallerLauncher::StartTransientUnit(
                      c.argv.empty() || c.argv[0][0] != '/' ? c.argv : std::vector<std::string>{}),
                  EINVAL);
    }
}

TEST_F(InstallerLauncherTest, WithoutSystemdTheInstallerIsSpawnedAndNoUnitCanBeStarted)
{
    if (sd_booted() > 0) {
        GTEST_SKIP() << "this machine runs systemd: a transient unit would really be started";
    }
    EXPECT_FALSE(InstallerLauncher::UnderSystemdService());
    const fs::path script = Script();
    // No system bus with systemd behind it: a failure with its errno, nothing started.
    const int unit = InstallerLauncher::StartTransientUnit({script.string()});
    EXPECT_GT(unit, 0);
    EXPECT_FALSE(fs::exists(m_dir.Path() / "done"));
    EXPECT_EQ(InstallerLauncher::Start({script.string(), "x"}), 0);
    ASSERT_TRUE(Done());
    EXPECT_EQ(QLTEST::FileContent(m_dir.Path() / "args"), "x\n");
}

} // namespace
