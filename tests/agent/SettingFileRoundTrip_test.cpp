// Every save must be read back as it was written: the next load gives the
// values the save wrote, and saving again writes the same bytes, whatever the
// file held before (legacy blocks that open or not, comments, duplicates).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/SettingMgr.h"
#include "tests/support/SettingValues.h"
#include "tests/support/SettingsCryptoVectors.h"
#include "tests/support/SettingsFolder.h"

namespace {

using QLAGENT::SettingMgr;

// The legacy block of the vectors over lines of 64 characters, each line
// under the key that `keys` gives it in turn.
std::string LegacyBlock(const std::vector<std::string>& keys = {"Data"})
{
    const std::string text = QLTEST::kLegacyBlock;
    std::string block = "CryptedDataBegin = \r\n";
    for (size_t at = 0, line = 0; at < text.size(); at += 64, ++line) {
        block += keys[line % keys.size()] + " = " + text.substr(at, 64) + "\r\n";
    }
    return block + "CryptedDataEnd = \r\n";
}

const std::string kUnterminatedBlock = "CryptedDataBegin = \r\nData = " + std::string(QLTEST::kLegacyBlock) + "\r\n";
const std::string kBlockThatDoesNotOpen =
    "CryptedDataBegin = \r\nData = AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcY\r\nCryptedDataEnd = \r\n";

class SettingFileRoundTripTest : public ::testing::Test {
protected:
    // Saves `store`, then checks that the file reads back as the store holds
    // it and that a second save, by this store and by the reader, writes the
    // same bytes. Gives the saved file.
    std::string SaveAndCheck(SettingMgr& store) const
    {
        EXPECT_TRUE(store.Save());
        std::string saved = m_folder.ReadFile();
        EXPECT_TRUE(store.Save());
        EXPECT_EQ(m_folder.ReadFile(), saved);
        auto reader = m_folder.Loaded();
        EXPECT_EQ(QLTEST::SettingValues(*reader), QLTEST::ExpectedAfterSave(store));
        EXPECT_TRUE(reader->Save());
        EXPECT_EQ(m_folder.ReadFile(), saved);
        return saved;
    }

    QLTEST::SettingsFolder m_folder;
};

TEST_F(SettingFileRoundTripTest, UnterminatedBlockNeitherGrowsNorHidesLaterChanges)
{
    m_folder.WriteFile("Name = n\r\n" + kUnterminatedBlock);
    const std::string first = SaveAndCheck(*m_folder.Loaded());
    EXPECT_EQ(first.rfind("Name = n\r\n" + kUnterminatedBlock, 0), 0u);

    // A changed name and a password pushed later are read back, and every
    // further save writes the same file.
    auto store = m_folder.Loaded();
    ASSERT_TRUE(store->SetName("changed"));
    store->SetPass("pushed");
    const std::string changed = SaveAndCheck(*store);
    auto reader = m_folder.Loaded();
    EXPECT_EQ(reader->GetName(), "changed");
    EXPECT_EQ(reader->GetPass(), "pushed");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_folder.Loaded()->Save());
    }
    EXPECT_EQ(m_folder.ReadFile(), changed);
}

TEST_F(SettingFileRoundTripTest, BlockThatDoesNotOpenIsKeptButNeverReadAsSettings)
{
    const std::string block = "CryptedDataBegin = \r\nName = inner\r\nPass = " + std::string(QLTEST::kItemPassword) +
                              "\r\nData = AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcY\r\nCryptedDataEnd = \r\n";
    m_folder.WriteFile(block);
    auto store = m_folder.Loaded();
    EXPECT_EQ(store->GetName(), "");
    EXPECT_EQ(store->GetPass(), "");

    ASSERT_TRUE(store->SetName("changed"));
    store->SetPass("pushed");
    const std::string saved = SaveAndCheck(*store);
    EXPECT_EQ(saved.rfind(block, 0), 0u);
    auto reader = m_folder.Loaded();
    EXPECT_EQ(reader->GetName(), "changed");
    EXPECT_EQ(reader->GetPass(), "pushed");
}

TEST_F(SettingFileRoundTripTest, LinesOfABlockThatOpensAreDataEvenUnderTheKeyOfASetting)
{
    // The block's Base64 text is spread over lines keyed Data and LogLevel:
    // the block opens, and its LogLevel lines are pieces of it, not a level.
    m_folder.WriteFile(LegacyBlock({"Data", "LogLevel", "Name"}));
    auto store = m_folder.Loaded();
    EXPECT_EQ(store->GetName(), "legacy-user");
    EXPECT_EQ(store->GetPass(), "old-secret");
    EXPECT_EQ(store->m_log_level, 3);
    ASSERT_TRUE(store->Save());
    EXPECT_EQ(m_folder.ReadFile().find("Crypted"), std::string::npos);
    EXPECT_EQ(m_folder.Loaded()->GetName(), "legacy-user");
}

TEST_F(SettingFileRoundTripTest, LineWhoseValueDoesNotConvertKeepsALegacyBlockFromItsItem)
{
    // The line counts as present, wherever the block stands: the block's
    // level 3 would otherwise be lost at the save, which drops the block and
    // keeps the line as it is.
    for (const bool blockFirst : {true, false}) {
        SCOPED_TRACE(blockFirst);
        const std::string line = "LogLevel = abc\r\nHttpUserProxyAuth = yes\r\n";
        m_folder.WriteFile(blockFirst ? LegacyBlock() + line : line + LegacyBlock());
        auto store = m_folder.Loaded();
        EXPECT_EQ(store->m_log_level, 0);
        EXPECT_FALSE(store->GetHttpUserProxyAuth());
        EXPECT_EQ(store->GetName(), "legacy-user");
        SaveAndCheck(*store);
    }
}

TEST_F(SettingFileRoundTripTest, ValueWithASemicolonReadsBackAndKeepsOneComment)
{
    auto store = m_folder.NewStore();
    EXPECT_EQ(store->Load(), 0);
    ASSERT_TRUE(store->SetName("a;b"));
    ASSERT_TRUE(store->SetHttpProxyUser("domain;user"));
    SaveAndCheck(*store);
    EXPECT_EQ(m_folder.Loaded()->GetName(), "a;b");

    // A ";" comment of the file's own line stays, behind the "#" that keeps
    // the value whole.
    m_folder.WriteFile("Name = x ;note\r\n");
    store = m_folder.Loaded();
    ASSERT_TRUE(store->SetName("a;b"));
    EXPECT_EQ(SaveAndCheck(*store).rfind("Name = a;b #;note\r\n", 0), 0u);

    // A second line of the same key, which has no comment of its own.
    m_folder.WriteFile("Name = a;b #x\r\nName = c\r\n");
    store = m_folder.Loaded();
    EXPECT_EQ(store->GetName(), "a;b");
    EXPECT_EQ(SaveAndCheck(*store).rfind("Name = a;b #x\r\nName = a;b #\r\n", 0), 0u);
}

TEST_F(SettingFileRoundTripTest, FilesOfEveryKindReadBackAfterASave)
{
    const std::string files[] = {
        "",
        "# comment\r\n\r\n; other\r\nUnknownKey = 5 # x\r\nno equals here\r\nName = a ; b # c\r\nLogLevel=3 ;debug\r\n",
        "Name = first\r\nName = second\r\nPass = " + std::string(QLTEST::kItemPassword) + "\r\nPass = x\r\n",
        "Pass = not*base64\r\nHttpProxyPass = " + std::string(QLTEST::kItemOtherKey) + "\r\n",
        "Name = a\rb\r\nDisplayName = last line without its end\r",
        "HttpProxyPort = 8080abc\r\nAutoLogin = yes\r\nAutoUpdateLastCheck = 99999999999999999999\r\n",
        "HttpProxyHost = proxy.example\r\n",
        "# kept\r\n" + LegacyBlock() + "AutoLogin = 0\r\n",
        LegacyBlock() + "Name = current\r\n" + LegacyBlock(),
        "Name = n\r\n" + kBlockThatDoesNotOpen + kUnterminatedBlock,
        "CryptedDataEnd = \r\n" + kBlockThatDoesNotOpen + "CryptedDataBegin = \r\nName = in\r\n",
        "CryptedDataBegin = \r\nCryptedDataBegin = \r\nData = x\r\nCryptedDataEnd = \r\nCryptedDataEnd = \r\n",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        m_folder.WriteFile(file);
        SaveAndCheck(*m_folder.Loaded());
    }
}

TEST_F(SettingFileRoundTripTest, SaveThatCouldNotBeReadBackIsRefused)
{
    // Each line feed becomes CR LF: the saved file would be too large to load.
    const std::string file = std::string(std::size_t{700} * 1024, '\n');
    m_folder.WriteFile(file);
    auto store = m_folder.Loaded();
    EXPECT_FALSE(store->Save());
    EXPECT_TRUE(m_folder.ReadFile() == file); // no diff of a megabyte printed
}

TEST_F(SettingFileRoundTripTest, TextSettersRefuseWhatTheFileCannotGiveBack)
{
    SettingMgr store;
    for (const char* bad : {"pc #2", "#", " lead", "trail ", "\ttab", "tab\t"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(store.SetName(bad));
        EXPECT_FALSE(store.SetDisplayName(bad));
        EXPECT_FALSE(store.SetGroupName(bad));
        EXPECT_FALSE(store.SetHttpProxyHost(bad));
        EXPECT_FALSE(store.SetHttpProxyUser(bad));
        EXPECT_FALSE(store.SetHttpAutoConfigUri(bad));
    }
    EXPECT_EQ(store.GetName(), "");
    EXPECT_EQ(store.GetDisplayName(), "");
    // Texts that are never saved, and passwords, which are stored encrypted.
    EXPECT_TRUE(store.SetAppVersion("1.0 #beta "));
    EXPECT_TRUE(store.SetHttpProxyAddress(" proxy:8080 # pac"));
    store.SetPass(" p#ss ");
    EXPECT_EQ(store.GetPass(), " p#ss ");
    for (const char* good : {"a;b", "a b", "Büro-PC", "a\tb", "a=b"}) {
        EXPECT_TRUE(store.SetDisplayName(good)) << good;
    }
}

TEST_F(SettingFileRoundTripTest, ValueSetDirectlyThatCannotBeReadBackIsNeverWritten)
{
    m_folder.WriteFile("Name = old\r\n");
    for (const char* bad : {"pc #2", " pc", "pc\t"}) {
        auto store = m_folder.Loaded();
        store->m_display_name = bad;
        EXPECT_FALSE(store->Save()) << bad;
        EXPECT_EQ(m_folder.ReadFile(), "Name = old\r\n");
    }
}

} // namespace
