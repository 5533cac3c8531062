// The settings tool as a process: what it writes is what the agent's own store
// reads back, the password only from standard input and only encrypted.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "agent/SettingMgr.h"
#include "tests/support/AgentProcess.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class DevSettingsTest : public testing::Test {
protected:
    // Runs the tool on the test's folder with the password as its input.
    std::optional<int> Run(const std::vector<std::string>& items, const std::string& password)
    {
        std::vector<std::string> args{m_dir.Path().string()};
        args.insert(args.end(), items.begin(), items.end());
        QLTEST::AgentProcess tool(QL_DEV_SETTINGS_PROGRAM, args, {}, true);
        tool.Write(password);
        tool.CloseInput();
        return tool.Wait();
    }

    // A store of the agent's that reads the test's folder.
    std::unique_ptr<QLAGENT::SettingMgr> Reader() const
    {
        auto settings = std::make_unique<QLAGENT::SettingMgr>();
        settings->m_program_folder = (m_dir.Path() / "").wstring();
        EXPECT_EQ(settings->Load(), 2);
        return settings;
    }

    fs::path File() const { return m_dir.Path() / "tvcln.cfg"; }

    QLTEST::TempDir m_dir;
};

TEST_F(DevSettingsTest, TheAgentsStoreReadsWhatItWrote)
{
    const std::string password = "p@ss word #1 \xc3\xa9";
    // With and without a key file: the password is encrypted with the key the agent will use.
    for (const bool keyFile : {false, true}) {
        SCOPED_TRACE(keyFile ? "key file" : "built-in key");
        fs::remove(File());
        if (keyFile) {
            std::ofstream(m_dir.Path() / "tvcln.key") << "SettingsAesKeyText = 0123456789abcdef\n";
            fs::permissions(m_dir.Path() / "tvcln.key", fs::perms::owner_read | fs::perms::owner_write);
        }
        ASSERT_EQ(Run({"QLCoreAPIUri=http://127.0.0.1:8080", "Name=dev@example.com", "AutoLogin=1", "LogLevel=5",
                       "CheckLocalServer=0"},
                      password + "\r\n"),
                  0);

        const auto settings = Reader();
        EXPECT_EQ(settings->m_ql_core_api_uri, "http://127.0.0.1:8080");
        EXPECT_EQ(settings->GetName(), "dev@example.com");
        EXPECT_EQ(settings->GetPass(), password);
        EXPECT_TRUE(settings->GetAutoLogin());
        EXPECT_EQ(settings->m_log_level, 5);
        EXPECT_FALSE(settings->m_check_local_server);

        const std::string text = QLTEST::FileContent(File());
        EXPECT_EQ(text.find("p@ss"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\nPass = "), std::string::npos) << text;
        struct stat facts {};
        ASSERT_EQ(stat(File().c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
    }
}

TEST_F(DevSettingsTest, RefusesWhatItCannotWriteSoundlyAndLeavesNoFile)
{
    const struct {
        std::vector<std::string> items;
        std::string password;
        int status;
    } cases[] = {
        {{"NoSuchItem=1"}, "pw\n", 2},         {{"Name"}, "pw\n", 2},
        {{"Pass=on-the-command-line"}, "", 2}, {{"HttpProxyPass=on-the-command-line"}, "pw\n", 2},
        {{"LogLevel=five"}, "pw\n", 2},        {{"AutoLogin=yes"}, "pw\n", 2},
        {{"Name=a#comment"}, "pw\n", 2},       {{"Name=dev"}, std::string(2000, 'x') + "\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items[0]);
        EXPECT_EQ(Run(c.items, c.password), c.status);
        EXPECT_FALSE(fs::exists(File()));
    }
}

TEST_F(DevSettingsTest, KeepsASettingsFileThatIsThere)
{
    std::ofstream(File()) << "Name = someone\r\n";
    EXPECT_EQ(Run({"Name=dev"}, "pw\n"), 1);
    EXPECT_EQ(QLTEST::FileContent(File()), "Name = someone\r\n");
}

TEST_F(DevSettingsTest, AnEmptyInputLeavesThePasswordEmpty)
{
    ASSERT_EQ(Run({"Name=dev"}, ""), 0);
    EXPECT_EQ(Reader()->GetPass(), "");
}

} // namespace
