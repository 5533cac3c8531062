// The real start as another user: the program runs with that user's ids and
// exactly the environment given, and a failure before the program runs comes
// back as its error.

#include "tray/UserLauncher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLAGENTGUI::DesktopSession;
using QLAGENTGUI::UserLauncher;

TEST(UserLauncher, ProgramRunsAsTheSessionOwnerWithTheGivenEnvironmentOnly)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to start a program as another user";
    }
    QLTEST::TempDir dir;
    fs::permissions(dir.Path(), fs::perms::all);
    const fs::path out = dir.Path() / "out";
    const DesktopSession session{65534, 65534, "nobody", {}};
    UserLauncher launcher;
    EXPECT_EQ(
        launcher.Launch(session,
                        {"/bin/sh", "-c", "echo $(id -u) $(id -g) $(id -G) \"$DISPLAY\" \"$SECRET\" > " + out.string()},
                        {"DISPLAY=:5", "PATH=/usr/bin:/bin"}),
        0);
    ::unsetenv("SECRET");
    ASSERT_TRUE(QLTEST::Eventually([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
    EXPECT_EQ(QLTEST::FileContent(out), "65534 65534 65534 :5 \n");
}

TEST(UserLauncher, FailuresBeforeTheProgramRunsAreReturned)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to start a program as another user";
    }
    UserLauncher launcher;
    const DesktopSession session{65534, 65534, "nobody", {}};
    EXPECT_EQ(launcher.Launch(session, {"/nonexistent/tv_agent_svc_ui"}, {}), ENOENT);
    EXPECT_EQ(launcher.Launch(session, {}, {}), EINVAL);
    EXPECT_EQ(launcher.Launch(DesktopSession{0, 0, "root", {}}, {"/bin/true"}, {}), EINVAL) << "root's session";
}

} // namespace
