#include "platform/UnitFile.h"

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
using QLPLATFORM::UnitFile;

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
    return info.st_mode & 07777;
}

class UnitFileTest : public testing::Test {
protected:
    QLTEST::TempDir m_dir;
    const fs::path m_path = m_dir.Path() / "tvclient.service";
    const UnitFile m_unit{m_dir.Path().string(), "tvclient.service"};
};

TEST_F(UnitFileTest, WritesTheUnitReadableByEveryone)
{
    EXPECT_EQ(m_path.string(), m_unit.Path());
    EXPECT_FALSE(m_unit.Exists());
    ASSERT_EQ(0, m_unit.Write("[Unit]\n"));
    EXPECT_TRUE(m_unit.Exists());
    EXPECT_EQ("[Unit]\n", QLTEST::FileContent(m_path));
    EXPECT_EQ(0644u, ModeOf(m_path));
}

TEST_F(UnitFileTest, RewritesAWholeNewUnitInPlace)
{
    std::ofstream(m_path) << "old unit, longer than the new one\n";
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(0, m_unit.Write("new\n"));
    EXPECT_EQ("new\n", QLTEST::FileContent(m_path));
    EXPECT_EQ(0644u, ModeOf(m_path));
    EXPECT_FALSE(fs::exists(m_dir.Path() / ".tvclient.service.tmp")) << "no temporary file stays behind";
    EXPECT_EQ(1, std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()));
}

TEST_F(UnitFileTest, NeverWritesThroughALink)
{
    const fs::path target = m_dir.Path() / "target";
    std::ofstream(target) << "kept";
    fs::create_symlink(target, m_path);
    EXPECT_TRUE(m_unit.Exists()) << "a link stands at the path";
    EXPECT_EQ(ELOOP, m_unit.Write("new\n"));
    EXPECT_EQ("kept", QLTEST::FileContent(target));
    EXPECT_TRUE(fs::is_symlink(m_path));
}

TEST_F(UnitFileTest, RemovesTheUnitAndSaysWhenThereIsNone)
{
    ASSERT_EQ(0, m_unit.Write("[Unit]\n"));
    EXPECT_EQ(0, m_unit.Remove());
    EXPECT_FALSE(m_unit.Exists());
    EXPECT_FALSE(fs::exists(m_path));
    EXPECT_EQ(ENOENT, m_unit.Remove());
}

TEST_F(UnitFileTest, AMissingFolderFailsWithItsError)
{
    const UnitFile unit((m_dir.Path() / "none").string(), "tvclient.service");
    EXPECT_EQ(ENOENT, unit.Write("[Unit]\n"));
    EXPECT_FALSE(unit.Exists());
}

} // namespace
