// The settings file must be a regular file of its own: a link, a pipe or a
// folder in its place is refused, with the settings' reference codes in the
// log ("#000-009" at the load, "#000-012" at a save), and is never read,
// followed or replaced.

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/SettingsFolder.h"

namespace {

namespace fs = std::filesystem;

class SettingFileKindTest : public ::testing::Test {
protected:
    fs::path Victim() const { return m_folder.Path() / "elsewhere"; }

    // A file with an owner and mode of its own that a link can point at.
    void WriteVictim() const
    {
        std::ofstream(Victim(), std::ios::binary) << "Name = victim\r\n";
        ASSERT_EQ(chmod(Victim().c_str(), 0666), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(Victim().c_str(), 1234, 4321), 0);
        }
    }

    void ExpectVictimUntouched() const
    {
        std::ifstream in(Victim(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "Name = victim\r\n");
        struct stat status {};
        ASSERT_EQ(stat(Victim().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666u);
    }

    // Save fails, logging the refusal with the settings' reference code, and
    // leaves no temporary file.
    void ExpectSaveRefused(QLAGENT::SettingMgr& store) const
    {
        const QLTEST::LogHookRecorder hook;
        EXPECT_FALSE(store.Save());
        EXPECT_EQ(hook.LinesWith({L"#000-012", L"failed to save the settings file.", L"not a regular file"}).size(),
                  1u);
        EXPECT_FALSE(fs::exists(m_folder.Path() / "tmp.cfg"));
    }

    QLTEST::SettingsFolder m_folder;
};

TEST_F(SettingFileKindTest, LinkIsNeitherFollowedNorReplaced)
{
    WriteVictim();
    fs::create_symlink(Victim(), m_folder.FilePath());
    const QLTEST::LogCapture log;
    auto store = m_folder.NewStore();
    EXPECT_EQ(store->Load(), 2);
    EXPECT_EQ(store->GetName(), "");
    EXPECT_EQ(log.LinesWith({"WARNING", "#000-009", "not a regular file"}).size(), 1u);
    ASSERT_TRUE(store->SetName("changed"));
    ExpectSaveRefused(*store);
    EXPECT_TRUE(fs::is_symlink(m_folder.FilePath()));
    ExpectVictimUntouched();
}

TEST_F(SettingFileKindTest, DanglingLinkIsNotTakenForAMissingFile)
{
    fs::create_symlink(Victim(), m_folder.FilePath());
    auto store = m_folder.NewStore();
    EXPECT_EQ(store->Load(), 2);
    ExpectSaveRefused(*store);
    EXPECT_TRUE(fs::is_symlink(m_folder.FilePath()));
    EXPECT_FALSE(fs::exists(Victim()));
}

TEST_F(SettingFileKindTest, FileReplacedByALinkAfterTheLoadIsNotReplaced)
{
    m_folder.WriteFile("Name = n\r\n");
    auto store = m_folder.Loaded();
    WriteVictim();
    fs::remove(m_folder.FilePath());
    fs::create_symlink(Victim(), m_folder.FilePath());
    ExpectSaveRefused(*store);
    EXPECT_TRUE(fs::is_symlink(m_folder.FilePath()));
    ExpectVictimUntouched();
}

TEST_F(SettingFileKindTest, PipeOrFolderIsRefused)
{
    ASSERT_EQ(mkfifo(m_folder.FilePath().c_str(), 0600), 0);
    auto store = m_folder.NewStore();
    EXPECT_EQ(store->Load(), 2); // without waiting for a writer
    ExpectSaveRefused(*store);
    EXPECT_TRUE(fs::is_fifo(m_folder.FilePath()));

    fs::remove(m_folder.FilePath());
    fs::create_directory(m_folder.FilePath());
    store = m_folder.NewStore();
    EXPECT_EQ(store->Load(), 2);
    ExpectSaveRefused(*store);
    EXPECT_TRUE(fs::is_directory(m_folder.FilePath()));
}

} // namespace
