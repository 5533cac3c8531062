#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using QLPLATFORM::RegularFile;

class RegularFileTest : public testing::Test {
protected:
    QLTEST::TempDir m_dir;
    const fs::path m_path = m_dir.Path() / "installer";
};

TEST_F(RegularFileTest, OpensARegularFileForReading)
{
    std::ofstream(m_path) << "content";
    RegularFile file;
    EXPECT_EQ(-1, file.Descriptor());
    ASSERT_EQ(0, file.Open(m_path.string()));
    char bytes[16] = {};
    EXPECT_EQ(7, read(file.Descriptor(), bytes, sizeof bytes));
    EXPECT_EQ("content", std::string(bytes));
    EXPECT_EQ(-1, write(file.Descriptor(), "x", 1)) << "opened for reading only";
    EXPECT_NE(0, fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(RegularFileTest, RefusesWhatIsNoRegularFileOfItsName)
{
    const fs::path target = m_dir.Path() / "target";
    std::ofstream(target) << "content";
    fs::create_symlink(target, m_dir.Path() / "link");
    fs::create_directory(m_dir.Path() / "folder");
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"missing", ENOENT},
        {"link", ELOOP},
        {"folder", EINVAL},
    };
    for (const auto& c : cases) {
        RegularFile file;
        EXPECT_EQ(c.error, file.Open((m_dir.Path() / c.name).string())) << c.name;
        EXPECT_EQ(-1, file.Descriptor()) << c.name;
    }
}

TEST_F(RegularFileTest, AFailedOpenLetsGoOfTheFileHeldBefore)
{
    std::ofstream(m_path) << "content";
    RegularFile file;
    ASSERT_EQ(0, file.Open(m_path.string()));
    EXPECT_EQ(ENOENT, file.Open((m_dir.Path() / "missing").string()));
    EXPECT_EQ(-1, file.Descriptor());
}

} // namespace
