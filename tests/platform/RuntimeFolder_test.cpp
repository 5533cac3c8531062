#include "platform/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::RuntimeFolder;

// Each test pins its own folder and leaves nothing pinned.
class RuntimeFolderTest : public testing::Test {
protected:
    void TearDown() override { RuntimeFolder::Pin(std::string()); }

    QLTEST::TempDir m_dir;
};

TEST_F(RuntimeFolderTest, PinnedFolderIsMadeOpenToReadAndServedFromAlone)
{
    const fs::path folder = m_dir.Path() / "run";
    RuntimeFolder::Pin(folder.string());
    const mode_t previous = ::umask(077);
    const std::optional<std::string> served = RuntimeFolder::ForServer();
    ::umask(previous);

    ASSERT_EQ(served, folder.string());
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(RuntimeFolder::ForServer(), folder.string()) << "an existing safe folder is kept";
    EXPECT_EQ(RuntimeFolder::ForClient(), std::vector<std::string>{folder.string()});
}

// A folder that someone else could write to, or a link that could be turned
// elsewhere, would let another user put a socket of his own in our place.
TEST_F(RuntimeFolderTest, UnsafeFoldersAreRefused)
{
    const fs::path open = m_dir.Path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms(0777));
    RuntimeFolder::Pin(open.string());
    EXPECT_FALSE(RuntimeFolder::ForServer());

    const fs::path groupWritable = m_dir.Path() / "group";
    fs::create_directory(groupWritable);
    fs::permissions(groupWritable, fs::perms(0775));
    RuntimeFolder::Pin(groupWritable.string());
    EXPECT_FALSE(RuntimeFolder::ForServer());

    const fs::path real = m_dir.Path() / "real";
    fs::create_directory(real);
    fs::permissions(real, fs::perms(0755));
    fs::create_directory_symlink(real, m_dir.Path() / "link");
    RuntimeFolder::Pin((m_dir.Path() / "link").string());
    EXPECT_FALSE(RuntimeFolder::ForServer());

    RuntimeFolder::Pin((m_dir.Path() / "missing" / "run").string());
    EXPECT_FALSE(RuntimeFolder::ForServer());
}

TEST_F(RuntimeFolderTest, FolderOfAnotherUserIsRefused)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to give a folder away";
    }
    const fs::path theirs = m_dir.Path() / "theirs";
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms(0755));
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    RuntimeFolder::Pin(theirs.string());
    EXPECT_FALSE(RuntimeFolder::ForServer());
}

TEST_F(RuntimeFolderTest, RootLooksOnlyInTheSystemFolder)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs as root";
    }
    EXPECT_EQ(RuntimeFolder::ForClient(), std::vector<std::string>{"/run/tvclient"});
}

// Another user serves from tvclient in his own runtime folder and, as a client,
// looks for the system's service first.
TEST_F(RuntimeFolderTest, UserServesFromHisRuntimeFolder)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to run as another user";
    }
    fs::permissions(m_dir.Path(), fs::perms(0755));
    const fs::path xdg = m_dir.Path() / "xdg";
    fs::create_directory(xdg);
    fs::permissions(xdg, fs::perms(0700));
    ASSERT_EQ(::chown(xdg.c_str(), 65534, 65534), 0);

    QLTEST::ChildProcess user(
        [&] {
            ::setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
            const std::string own = (xdg / "tvclient").string();
            if (RuntimeFolder::ForServer() != own) {
                return 1;
            }
            if (RuntimeFolder::ForClient() != std::vector<std::string>{"/run/tvclient", own}) {
                return 2;
            }
            ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
            return RuntimeFolder::ForServer() ? 3 : 0;
        },
        QLTEST::Identity{65534, 65534, {}});
    EXPECT_EQ(user.Wait(), 0);
    struct stat info {};
    ASSERT_EQ(::lstat((xdg / "tvclient").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
}

} // namespace
