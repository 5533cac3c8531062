// The system default language from the machine's locale files and, failing
// those, the environment.
#include "platform/SystemLanguage.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace QLPLATFORM {
namespace {

class SystemLanguageTest : public ::testing::Test {
protected:
    void Write(const std::string& relative, const std::string& content)
    {
        const auto path = m_etc.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    uint16_t LangId() const
    {
        auto env = m_env;
        return SystemLanguage(m_etc.Path().string(),
                              [env](const char* name) -> const char* {
                                  const auto found = env.find(name);
                                  return found != env.end() ? found->second.c_str() : nullptr;
                              })
            .GetDefaultLangId();
    }

    QLTEST::TempDir m_etc;
    std::map<std::string, std::string> m_env;
};

TEST_F(SystemLanguageTest, LocaleFilesDecide)
{
    struct Case {
        const char* localeConf; // null: no file
        const char* defaultLocale;
        uint16_t expected;
    };
    for (const Case& c : {Case{"LANG=ja_JP.UTF-8\n", nullptr, 1041}, Case{"LANG=\"ja_JP.UTF-8\"\n", nullptr, 1041},
                          Case{"# comment\nLC_TIME=en_GB.UTF-8\n  LANG='ja_JP.eucJP'  \r\n", nullptr, 1041},
                          Case{"LANG=en_US.UTF-8\n", "LANG=ja_JP.UTF-8\n", 1033},
                          Case{"LC_ALL=ja_JP.UTF-8\n", "LANG=ja_JP.UTF-8\n", 1041}, Case{nullptr, "LANG=ja\n", 1041},
                          Case{nullptr, "LANG=de_DE.UTF-8\n", 1033}, Case{"LANG=jp_JP\n", nullptr, 1033}}) {
        std::filesystem::remove_all(m_etc.Path() / "locale.conf");
        std::filesystem::remove_all(m_etc.Path() / "default");
        if (c.localeConf != nullptr) {
            Write("locale.conf", c.localeConf);
        }
        if (c.defaultLocale != nullptr) {
            Write("default/locale", c.defaultLocale);
        }
        // The environment says the opposite: only the files can give the result.
        m_env = {{"LANG", c.expected == 1041 ? "C" : "ja_JP.UTF-8"}};
        EXPECT_EQ(LangId(), c.expected) << (c.localeConf ? c.localeConf : "-") << " / "
                                        << (c.defaultLocale ? c.defaultLocale : "-");
    }
}

TEST_F(SystemLanguageTest, EnvironmentCountsWithoutLocaleFiles)
{
    EXPECT_EQ(LangId(), 1033);
    m_env = {{"LANG", "ja_JP.UTF-8"}};
    EXPECT_EQ(LangId(), 1041);
    m_env = {{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "C"}};
    EXPECT_EQ(LangId(), 1033);
    m_env = {{"LANG", "C"}, {"LC_MESSAGES", ""}, {"LC_ALL", "ja_JP"}};
    EXPECT_EQ(LangId(), 1041);
    // A locale file without LANG leaves the choice to the environment.
    Write("locale.conf", "LC_TIME=C\n");
    m_env = {{"LANG", "ja_JP.UTF-8"}};
    EXPECT_EQ(LangId(), 1041);
}

TEST_F(SystemLanguageTest, OversizedLocaleFileIsReadOnlyInPart)
{
    Write("locale.conf", std::string(200UL * 1024, '#') + "\nLANG=ja_JP.UTF-8\n");
    EXPECT_EQ(LangId(), 1033);
}

} // namespace
} // namespace QLPLATFORM
