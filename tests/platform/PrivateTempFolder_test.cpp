#include "platform/PrivateTempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::PrivateTempFolder;

std::string Ours()
{
    return "tv_agent-" + std::to_string(geteuid());
}

struct stat LinkStat(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
    return info;
}

class PrivateTempFolderTest : public ::testing::Test {
protected:
    QLTEST::TempDir m_base;
    PrivateTempFolder m_folder{m_base.Path().string()};
};

TEST_F(PrivateTempFolderTest, MakesTheFolderPrivateToUs)
{
    EXPECT_EQ((m_base.Path() / Ours()).string(), m_folder.Path());
    ASSERT_EQ(0, m_folder.Prepare());
    const struct stat info = LinkStat(m_folder.Path());
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(0700u, info.st_mode & 07777);
    EXPECT_EQ(geteuid(), info.st_uid);
    EXPECT_EQ(0, m_folder.Prepare()) << "an existing folder of ours is used again";
}

TEST_F(PrivateTempFolderTest, TakesBackWiderPermissions)
{
    fs::create_directory(m_folder.Path());
    chmod(m_folder.Path().c_str(), 0777);
    ASSERT_EQ(0, m_folder.Prepare());
    EXPECT_EQ(0700u, LinkStat(m_folder.Path()).st_mode & 07777);
}

TEST_F(PrivateTempFolderTest, RefusesALinkOrAFileInItsPlace)
{
    const fs::path elsewhere = m_base.Path() / "elsewhere";
    fs::create_directory(elsewhere);
    chmod(elsewhere.c_str(), 0755);
    fs::create_directory_symlink(elsewhere, m_folder.Path());
    EXPECT_EQ(ENOTDIR, m_folder.Prepare());
    EXPECT_EQ(0755u, LinkStat(elsewhere.string()).st_mode & 07777) << "the link's target is left alone";

    fs::remove(m_folder.Path());
    std::ofstream(m_folder.Path()) << "x";
    EXPECT_EQ(ENOTDIR, m_folder.Prepare());
}

TEST_F(PrivateTempFolderTest, RefusesAFolderOfAnotherUser)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder away";
    }
    // As root the folder is tv_agent-0; another user's folder of that name
    // must not be taken over.
    fs::create_directory(m_folder.Path());
    ASSERT_EQ(0, chown(m_folder.Path().c_str(), 65534, 65534));
    EXPECT_EQ(EPERM, m_folder.Prepare());
}

TEST(PrivateTempFolderBase, FollowsAnAbsoluteTmpdirOnly)
{
    const char* saved = std::getenv("TMPDIR");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const struct {
        const char* tmpdir;
        std::string expected;
    } cases[] = {
        {"/var/tmp", "/var/tmp/" + Ours()},
        {"/var/tmp//", "/var/tmp/" + Ours()},
        {"relative/dir", "/tmp/" + Ours()},
        {"", "/tmp/" + Ours()},
        {"/", "/" + Ours()},
    };
    for (const auto& c : cases) {
        setenv("TMPDIR", c.tmpdir, 1);
        EXPECT_EQ(c.expected, PrivateTempFolder().Path()) << "TMPDIR=" << c.tmpdir;
    }
    unsetenv("TMPDIR");
    EXPECT_EQ("/tmp/" + Ours(), PrivateTempFolder().Path());
    if (previous) {
        setenv("TMPDIR", previous->c_str(), 1);
    }
}

TEST_F(PrivateTempFolderTest, NewFilesAreExclusiveAndPrivate)
{
    ASSERT_EQ(0, m_folder.Prepare());
    const std::string path = m_folder.Path() + "/setup.bin";
    const int fd = PrivateTempFolder::CreateNewFile(path.c_str());
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(0600u, LinkStat(path).st_mode & 07777);
    EXPECT_EQ(-1, PrivateTempFolder::CreateNewFile(path.c_str()));
    EXPECT_EQ(EEXIST, errno);
}

TEST_F(PrivateTempFolderTest, ReplacingTakesAwayTheOldFileOrLinkNotItsTarget)
{
    ASSERT_EQ(0, m_folder.Prepare());
    const fs::path victim = m_base.Path() / "victim";
    std::ofstream(victim) << "keep me";
    const std::string path = m_folder.Path() + "/tv-agent.dmp";

    for (const bool asLink : {false, true}) {
        fs::remove(path);
        if (asLink) {
            fs::create_symlink(victim, path);
        } else {
            std::ofstream(path) << "old dump";
        }
        const int fd = PrivateTempFolder::ReplaceFile(path.c_str());
        ASSERT_GE(fd, 0) << "link: " << asLink;
        ASSERT_EQ(3, write(fd, "new", 3));
        close(fd);
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ("new", QLTEST::FileContent(path));
        EXPECT_EQ(0600u, LinkStat(path).st_mode & 07777);
    }
    EXPECT_EQ("keep me", QLTEST::FileContent(victim));
}

TEST_F(PrivateTempFolderTest, RemovingTakesAwayAFileOrLinkNotItsTarget)
{
    ASSERT_EQ(0, m_folder.Prepare());
    const fs::path victim = m_base.Path() / "victim";
    std::ofstream(victim) << "keep me";
    const std::string path = m_folder.Path() + "/installer.p7s";

    std::ofstream(path) << "old signature";
    EXPECT_EQ(0, PrivateTempFolder::RemoveFile(path));
    EXPECT_FALSE(fs::exists(path));
    fs::create_symlink(victim, path);
    EXPECT_EQ(0, PrivateTempFolder::RemoveFile(path));
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ("keep me", QLTEST::FileContent(victim));
    EXPECT_EQ(0, PrivateTempFolder::RemoveFile(path)) << "nothing there is what was asked for";
    fs::create_directory(path);
    EXPECT_EQ(EISDIR, PrivateTempFolder::RemoveFile(path)) << "a folder is not taken away";
    EXPECT_TRUE(fs::is_directory(path));
}

} // namespace
