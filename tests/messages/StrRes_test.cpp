// The message text table, the short text table and the language choice.
#include "win-common/messages/StrRes.h"

#include "platform/SystemLanguage.h"
#include "win-common/text/WinFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QLCOMMON {
namespace {

using ::testing::StartsWith;

class StrResTest : public ::testing::Test {
protected:
    void SetUp() override { Use(0, 0, 0); }
    void TearDown() override
    {
        Use(0, 0, 0);
        QLPLATFORM::SystemLanguage::SetCurrent(nullptr);
    }

    static void Use(int language, int variant, uint16_t uiLanguage)
    {
        StrRes::Instance().languageIndex = language;
        StrRes::Instance().variant = variant;
        StrRes::s_uiLanguage = uiLanguage;
    }
    static std::wstring Message(int id)
    {
        const wchar_t* text = GetMessageString(id);
        return text != nullptr ? text : L"(null)";
    }
};

TEST_F(StrResTest, MessageStringByLanguageAndVariant)
{
    const std::wstring quillora118 =
        L"The connection to the Quillora server has been broken.\n\nIf this message recurs, "
        L"your network access may be unstable. Please restart your device and/or the "
        L"network device.";
    EXPECT_EQ(Message(118), quillora118);

    Use(1, 0, 0);
    EXPECT_THAT(Message(141), StartsWith(L"クイローラサーバ[%s : %d] に接続できませんでした。"));

    Use(1, 1, 0);
    EXPECT_EQ(Message(118),
              L"テルヴァノールサーバとのセッションが切断されました。\n\n繰り返し発生する場合、ネットワークが"
              L"不安定な可能性があります。端末やネットワーク機器を再起動してください。");
    // A row without variant texts gives its own Japanese text.
    EXPECT_EQ(Message(197), L"HTTPサーバーへの接続が切断されました。");

    Use(0, 1, 0);
    EXPECT_THAT(Message(141), StartsWith(L"Failed to connect to the telvanor server [%s : %d]\n\n"));
    EXPECT_THAT(Message(147), StartsWith(L"An error occurred in HTTP Proxy [%s : %d] ([status code : %d]).\n"));
}

TEST_F(StrResTest, TemplatesFormatInBothLanguagesAndVariants)
{
    struct Case {
        int language;
        int variant;
        const wchar_t* server;
        const wchar_t* proxyError;
    };
    for (const Case& c : {Case{0, 0, L"Failed to connect to the Quillora server [login.test : 443]\n",
                               L"An error occurred in HTTP Proxy [px : 8080] ([status code : 502]).\n"},
                          Case{0, 1, L"Failed to connect to the telvanor server [login.test : 443]\n",
                               L"An error occurred in HTTP Proxy [px : 8080] ([status code : 502]).\n"},
                          Case{1, 0, L"クイローラサーバ[login.test : 443] に接続できませんでした。\n",
                               L"HTTP Proxy[px : 8080] で、エラー[status code : 502] が発生しました。\n"},
                          Case{1, 1, L"テルヴァノールサーバ[login.test : 443] に接続できませんでした。\n",
                               L"HTTP Proxy[px : 8080] で、エラー[status code : 502] が発生しました。\n"}}) {
        Use(c.language, c.variant, 0);
        EXPECT_THAT(WinFormat::Format(GetMessageString(141), L"login.test", 443), StartsWith(c.server));
        const std::wstring proxyError = WinFormat::Format(GetMessageString(147), L"px", 8080, 502, 502);
        EXPECT_THAT(proxyError, StartsWith(c.proxyError));
        EXPECT_THAT(proxyError, ::testing::EndsWith(c.language == 0 ? L"[status code  : 502] to confirm that the Proxy "
                                                                      L"server has no problem."
                                                                    : L"[status code : 502]を伝え、Proxyサーバの問題を"
                                                                      L"確認してください。"));
    }
}

TEST_F(StrResTest, MessageStringKeepsTrailingSpacesAndDoubleBlanks)
{
    EXPECT_EQ(Message(185), L"Failed to update automatically. ");
    EXPECT_NE(Message(147).find(L"[status code  : %d]"), std::wstring::npos);
    EXPECT_NE(Message(194).find(L"Please restart  for each"), std::wstring::npos);
}

TEST_F(StrResTest, MessageStringOfUnknownIdIsNull)
{
    for (int id : {0, 5000, -1}) {
        EXPECT_EQ(GetMessageString(id), nullptr) << id;
    }
    EXPECT_STREQ(GetMessageString(117), L"Initialization failed.");
}

TEST_F(StrResTest, RowWithoutJapaneseFallsBackToEnglish)
{
    Use(1, 1, 0);
    // Known only by its English text; the variant names the product.
    EXPECT_STREQ(GetMessageString(195), L"Failed to connect with telvanor server.");
    EXPECT_STREQ(GetMessageString(2000), L"not connected");
}

TEST_F(StrResTest, ShortTextsInBothLanguages)
{
    EXPECT_EQ(StrRes::GetString(24), L"Do you want to proceed?");
    EXPECT_EQ(StrRes::GetString(16), L"login successfully.");
    EXPECT_EQ(StrRes::GetString(22), L"o");
    EXPECT_EQ(StrRes::GetString(99), L"");
    EXPECT_EQ(StrRes::GetString(0), L"");

    Use(0, 0, 1);
    EXPECT_EQ(StrRes::GetString(21), L"基本接続を停止しました。");
    EXPECT_EQ(StrRes::GetString(23), L"×");
    EXPECT_EQ(StrRes::GetString(6), L"Quillora viewer");
}

class FixedLanguage : public QLPLATFORM::SystemLanguage {
public:
    explicit FixedLanguage(uint16_t langId) : m_langId(langId) {}
    uint16_t GetDefaultLangId() const override { return m_langId; }

private:
    uint16_t m_langId;
};

TEST_F(StrResTest, SelectLanguagePicksJapaneseOnlyFor1041)
{
    for (const auto& [langId, expected] :
         {std::pair<uint16_t, uint16_t>{1041, 1}, {1033, 0}, {2057, 0}, {1031, 0}, {2052, 0}}) {
        QLPLATFORM::SystemLanguage::SetCurrent(std::make_shared<FixedLanguage>(langId));
        uint16_t index = 7;
        EXPECT_TRUE(StrRes::SelectLanguage({1033, 1041}, index));
        EXPECT_EQ(index, expected) << langId;
    }
}

} // namespace
} // namespace QLCOMMON
