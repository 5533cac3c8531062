#include "platform/FileReplacer.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::FileReplacer;
using Step = FileReplacer::Step;

constexpr Step kSteps[] = {Step::Create, Step::Write,  Step::CopyOwnerAndMode, Step::Sync,
                           Step::Close,  Step::Rename, Step::SyncFolder};

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FileReplacerTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_dir.Path().string(); }
    std::filesystem::path Target() const { return m_dir.Path() / "tvcln.cfg"; }
    std::filesystem::path Temp() const { return m_dir.Path() / "tmp.cfg"; }

    // A large new content, so that a write can be caught half done.
    const std::string m_old = "Name = old\r\n";
    const std::string m_new = std::string(1 << 20, 'n') + "\r\n";

private:
    QLTEST::TempDir m_dir;
};

TEST_F(FileReplacerTest, NewTargetIsPrivateAndHoldsTheContent)
{
    int error = -1;
    ASSERT_TRUE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadText(Target()), m_new);
    EXPECT_FALSE(std::filesystem::exists(Temp()));
    struct stat status {};
    ASSERT_EQ(stat(Target().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(FileReplacerTest, KeepsTheOwnerAndModeOfTheReplacedFile)
{
    WriteText(Target(), m_old);
    ASSERT_EQ(chmod(Target().c_str(), 0640), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(Target().c_str(), 1234, 4321), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(Target().c_str(), &before), 0);

    int error = 0;
    ASSERT_TRUE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
    struct stat after {};
    ASSERT_EQ(stat(Target().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST_F(FileReplacerTest, LinkInPlaceOfTheTargetIsRefusedNotFollowed)
{
    const auto elsewhere = Target().parent_path() / "elsewhere";
    WriteText(elsewhere, m_old);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0666), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(elsewhere.c_str(), 1234, 4321), 0);
    }
    std::filesystem::create_symlink(elsewhere, Target());

    int error = 0;
    EXPECT_FALSE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(std::filesystem::is_symlink(Target()));
    EXPECT_EQ(ReadText(elsewhere), m_old);
    EXPECT_FALSE(std::filesystem::exists(Temp()));
}

TEST_F(FileReplacerTest, TargetThatIsNotARegularFileIsRefused)
{
    ASSERT_EQ(mkfifo(Target().c_str(), 0666), 0);
    int error = 0;
    EXPECT_FALSE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_TRUE(std::filesystem::is_fifo(Target()));
    EXPECT_FALSE(std::filesystem::exists(Temp()));
}

TEST_F(FileReplacerTest, StaleTemporaryFileOrLinkIsNeverReused)
{
    WriteText(Target(), m_old);
    const auto elsewhere = Target().parent_path() / "elsewhere";
    WriteText(elsewhere, "untouched");
    std::filesystem::create_symlink(elsewhere, Temp());

    int error = 0;
    ASSERT_TRUE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
    EXPECT_EQ(ReadText(Target()), m_new);
    EXPECT_EQ(ReadText(elsewhere), "untouched");
}

TEST_F(FileReplacerTest, InjectedFailureAtEachStepIsReportedAndKeepsAWholeFile)
{
    for (const Step failing : kSteps) {
        SCOPED_TRACE(static_cast<int>(failing));
        WriteText(Target(), m_old);
        const FileReplacer replacer([failing](Step step) { return step != failing; });
        int error = 0;
        EXPECT_FALSE(replacer.Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
        EXPECT_EQ(error, EIO);
        // Only the folder flush comes after the rename.
        EXPECT_EQ(ReadText(Target()), failing == Step::SyncFolder ? m_new : m_old);
        EXPECT_FALSE(std::filesystem::exists(Temp()));
    }
}

TEST_F(FileReplacerTest, ProcessKilledAtEachStepLeavesTheOldOrTheNewFileWhole)
{
    for (const Step killing : kSteps) {
        SCOPED_TRACE(static_cast<int>(killing));
        WriteText(Target(), m_old);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const FileReplacer replacer([killing](Step step) {
                if (step == killing) {
                    raise(SIGKILL);
                }
                return true;
            });
            int error = 0;
            replacer.Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string content = ReadText(Target());
        EXPECT_TRUE(content == m_old || content == m_new);
        EXPECT_EQ(content == m_new, killing == Step::SyncFolder);

        // The next replacement gets past whatever the killed one left.
        int error = 0;
        ASSERT_TRUE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_old, &error));
        EXPECT_EQ(ReadText(Target()), m_old);
    }
}

TEST_F(FileReplacerTest, FailingRenameLeavesTheTargetAndRemovesTheTemporaryFile)
{
    std::filesystem::create_directory(Target());
    WriteText(Target() / "inside", "x");
    int error = 0;
    EXPECT_FALSE(FileReplacer().Replace(Folder(), "tmp.cfg", "tvcln.cfg", m_new, &error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(std::filesystem::is_directory(Target()));
    EXPECT_FALSE(std::filesystem::exists(Temp()));
}

} // namespace
