// The tray's string table in both languages, the product-name placeholders
// and the character rule of the settings fields.

#include "tray/TrayStrings.h"

#include <gtest/gtest.h>

#include "tray/BrandName.h"
#include "tray/IsPrintableText.h"
#include "win-common/messages/StrRes.h"

namespace {

using QLAGENTGUI::TrayStrings;

TEST(TrayStrings, TextsByIdAndLanguage)
{
    const struct {
        int id;
        const wchar_t* english;
        const wchar_t* japanese;
    } cases[] = {
        {TrayStrings::kApplyFailed,
         L"Failed to apply settings to %BRAND_NAME% Service.\n\nPlease make sure that %BRAND_NAME% Service is running.",
         L"%BRAND_NAME% Serviceに設定を反映できませんでした。\n\n%BRAND_NAME% Serviceが起動しているか確認してください。"},
        {TrayStrings::kNoPermission, L"You do not have permission to perform this operation.",
         L"この操作を行う権限はありません。"},
        {162,
         L"Your old password will expire in %d days, %d hours, and %d minutes. Please update your password to continue "
         L"logging in.",
         L"旧パスワードでログインしています。旧パスワードは%d日%d時間%d分後に無効になり、ログインできなくなります。新し"
         L"いパスワードを保存しなおしてください。 "},
        {29324, L"Private Profile", L"プライべートプロファイル"},
        {29340, L"ON", L"ON"},
        {29105, L"Reference code: %d (%s)\r\nUsername: %s", L"お問い合わせコード: %d (%s)\r\nお客様のユーザ名: %s"},
        {12345, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(TrayStrings::Get(c.id, 0), c.english);
        EXPECT_EQ(TrayStrings::Get(c.id, 1), c.japanese);
        EXPECT_EQ(TrayStrings::Has(c.id), c.english[0] != L'\0');
    }
}

TEST(TrayStrings, ProgramLanguageChoosesTheText)
{
    const uint16_t saved = QLCOMMON::StrRes::s_uiLanguage;
    QLCOMMON::StrRes::s_uiLanguage = 1;
    EXPECT_EQ(TrayStrings::Get(29316), L"日時");
    QLCOMMON::StrRes::s_uiLanguage = 0;
    EXPECT_EQ(TrayStrings::Get(29316), L"Date");
    QLCOMMON::StrRes::s_uiLanguage = saved;
}

TEST(BrandName, PlaceholdersReplaced)
{
    EXPECT_EQ(QLCOMMON::ReplaceBrandNames(L"%BRAND_NAME% / %BRAND_NAME_JP% / %BRAND_NAME%", true),
              L"telvanor / テルヴァノール / telvanor");
    EXPECT_EQ(QLCOMMON::ReplaceBrandNames(L"%BRAND_NAME% / %BRAND_NAME_JP%", false), L"telvanor / %BRAND_NAME_JP%");
    // A product name that held a placeholder would not be replaced again.
    EXPECT_EQ(QLCOMMON::ReplaceBrandNames(L"%BRAND_NAME%%BRAND_NAME%", true), L"telvanortelvanor");
}

TEST(IsPrintableText, AsciiAndLineBreaksOnly)
{
    const struct {
        const wchar_t* text;
        bool printable;
    } cases[] = {
        {L"", true},        {L"user@example.com", true},
        {L" ~", true},      {L"a\tb\r\nc\v\f", true},
        {L"\x7F", false},   {L"\x08", false},
        {L"\x0E", false},   {L"Müller", false},
        {L"ユーザ", false}, {L"a\x1F", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QLAGENTGUI::IsPrintableText(c.text), c.printable) << QLAGENTGUI::IsPrintableText(c.text);
    }
}

} // namespace
