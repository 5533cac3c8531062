#include "platform/FileReader.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::FileReader;

class FileReaderTest : public ::testing::Test {
protected:
    std::filesystem::path PathOf(const char* name) const { return m_dir.Path() / name; }

    FileReader::Result Read(const std::filesystem::path& path, size_t maxBytes, bool noFollow)
    {
        return FileReader::Read(path.string(), maxBytes, noFollow, &m_content, &m_error, &m_facts);
    }

    std::string m_content = "unchanged";
    int m_error = 0;
    FileReader::Facts m_facts;

private:
    QLTEST::TempDir m_dir;
};

TEST_F(FileReaderTest, ReadsTheWholeFileWithItsOwnerAndMode)
{
    std::ofstream(PathOf("a")) << "Name = x\r\nPass = \r\n";
    ASSERT_EQ(chmod(PathOf("a").c_str(), 0600), 0);
    ASSERT_EQ(Read(PathOf("a"), 64, true), FileReader::Result::Read);
    EXPECT_EQ(m_content, "Name = x\r\nPass = \r\n");
    EXPECT_EQ(m_facts.mode & 07777, 0600u);
    EXPECT_EQ(m_facts.owner, geteuid());
}

TEST(FileReaderFacts, OpenBeyondOwnerLooksAtGroupAndOthersOnly)
{
    const struct {
        mode_t mode;
        bool open;
    } cases[] = {
        {S_IFREG | 0600, false}, {S_IFREG | 0700, false}, {S_IFREG | 04600, false}, {S_IFREG | 0640, true},
        {S_IFREG | 0604, true},  {S_IFREG | 0610, true},  {S_IFREG | 0601, true},   {S_IFREG | 0000, false},
    };
    for (const auto& c : cases) {
        FileReader::Facts facts;
        facts.mode = c.mode;
        EXPECT_EQ(c.open, facts.OpenBeyondOwner()) << std::oct << c.mode;
    }
}

TEST_F(FileReaderTest, MissingFileOrFolderIsToldApart)
{
    EXPECT_EQ(Read(PathOf("none"), 64, false), FileReader::Result::Missing);
    std::ofstream(PathOf("file")) << "x";
    EXPECT_EQ(Read(PathOf("file") / "below", 64, false), FileReader::Result::Missing);
    EXPECT_EQ(m_content, "unchanged");
}

TEST_F(FileReaderTest, RefusesWhatItMustNotRead)
{
    std::ofstream(PathOf("big")) << std::string(65, 'x');
    EXPECT_EQ(Read(PathOf("big"), 64, false), FileReader::Result::Failed);
    EXPECT_EQ(m_error, EFBIG);

    std::filesystem::create_directory(PathOf("folder"));
    EXPECT_EQ(Read(PathOf("folder"), 64, false), FileReader::Result::Failed);

    std::ofstream(PathOf("real")) << "x";
    std::filesystem::create_symlink(PathOf("real"), PathOf("link"));
    EXPECT_EQ(Read(PathOf("link"), 64, true), FileReader::Result::Failed);
    EXPECT_EQ(m_error, ELOOP);
    EXPECT_EQ(m_content, "unchanged");
    EXPECT_EQ(Read(PathOf("link"), 64, false), FileReader::Result::Read);
}

} // namespace
