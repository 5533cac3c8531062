#include "platform/AppendFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::AppendFile;

class AppendFileTest : public testing::Test {
protected:
    QLTEST::TempDir m_dir;
    const std::string m_path = (m_dir.Path() / "app.log").string();
    AppendFile m_file;
};

TEST_F(AppendFileTest, MakesTheFileForItsOwnerAndGroupAndAppendsToIt)
{
    const mode_t oldMask = umask(022);
    const int opened = m_file.OpenAt(m_path);
    umask(oldMask);
    ASSERT_EQ(0, opened);
    m_file.Append("one\r\n");
    ASSERT_EQ(0, m_file.OpenAt(m_path));
    m_file.Append("two\r\n");
    EXPECT_EQ("one\r\ntwo\r\n", QLTEST::FileContent(m_path));
    struct stat info {};
    ASSERT_EQ(0, stat(m_path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
}

TEST_F(AppendFileTest, AppendsAfterWhatTheFileHeld)
{
    std::ofstream(m_path) << "earlier\n";
    ASSERT_EQ(0, m_file.OpenAt(m_path));
    m_file.Append("later\n");
    EXPECT_EQ("earlier\nlater\n", QLTEST::FileContent(m_path));
}

TEST_F(AppendFileTest, FollowsThePathWhenTheFileIsMovedOrRemoved)
{
    ASSERT_EQ(0, m_file.OpenAt(m_path));
    m_file.Append("first\n");
    const fs::path moved = m_dir.Path() / "app.log.1";
    fs::rename(m_path, moved);
    ASSERT_EQ(0, m_file.OpenAt(m_path));
    m_file.Append("second\n");
    fs::remove(m_path);
    ASSERT_EQ(0, m_file.OpenAt(m_path));
    m_file.Append("third\n");
    EXPECT_EQ("first\n", QLTEST::FileContent(moved));
    EXPECT_EQ("third\n", QLTEST::FileContent(m_path));
}

TEST_F(AppendFileTest, NeverWritesThroughALink)
{
    const fs::path target = m_dir.Path() / "target";
    std::ofstream(target) << "kept";
    fs::create_symlink(target, m_path);
    EXPECT_EQ(ELOOP, m_file.OpenAt(m_path));
    EXPECT_EQ("kept", QLTEST::FileContent(target));

    // A link put where the open file stood is not taken for it either.
    fs::remove(m_path);
    ASSERT_EQ(0, m_file.OpenAt(m_path));
    fs::remove(m_path);
    fs::create_symlink(target, m_path);
    EXPECT_EQ(ELOOP, m_file.OpenAt(m_path));
    EXPECT_EQ("kept", QLTEST::FileContent(target));
}

TEST_F(AppendFileTest, AFailedOpenGivesItsErrorAndTheNextOneRecovers)
{
    const std::string inMissingFolder = (m_dir.Path() / "none" / "app.log").string();
    EXPECT_EQ(ENOENT, m_file.OpenAt(inMissingFolder));
    fs::create_directory(m_dir.Path() / "none");
    ASSERT_EQ(0, m_file.OpenAt(inMissingFolder));
    m_file.Append("now\n");
    EXPECT_EQ("now\n", QLTEST::FileContent(inMissingFolder));
}

} // namespace
