// Reporting through the registry in Japanese. Each operation fixes its
// language at its first call for the life of the process, so this runs as a
// program of its own: Report is first called before the settings store
// exists (and so stays English), Format and GetText only once the store says
// Japanese.
#include "win-common/messages/ErrorMessage.h"

#include "tests/support/HookRecorder.h"
#include "win-common/login/AuthenticationCommon.h"
#include "win-common/login/ProcessMessageSources.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/SettingCommon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QLCOMMON {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::StartsWith;

class JapaneseStore : public ::testing::Environment {
public:
    void SetUp() override
    {
        ErrorMessage::SetSources(ProcessMessageSources());
        ErrorMessage::Merge();
        ErrorMessage::Report(LogRecord().SetMessageId(RC_029_001), L"", 0, 0, false);
        store = std::make_unique<SettingCommon>();
        store->m_language_index = 1;
        store->m_ql_core_api_uri = "https://login.example.test:8443/api/v1";
        store->m_http_proxy_host = "proxy.example.test";
        store->m_http_proxy_port = 3128;
    }
    void TearDown() override
    {
        store.reset();
        ErrorMessage::SetSources({});
    }

    std::unique_ptr<SettingCommon> store;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new JapaneseStore);

std::wstring UserText(const char* code, int sub, const std::wstring* detail = nullptr)
{
    std::wstring text;
    ErrorMessage::GetText(&text, code, sub, detail);
    return text;
}

TEST(ErrorMessageJapaneseTest, UserTextsNameServerProxyAndGateway)
{
    EXPECT_THAT(UserText(RC_019_016_004, 0),
                StartsWith(L"クイローラサーバ[login.example.test : 8443] に接続できませんでした。\n\n"));
    EXPECT_THAT(UserText(RC_019_016_004, 1),
                StartsWith(L"HTTP Proxy[proxy.example.test : 3128] に接続できませんでした。\n\n"));
    AuthenticationCommon login;
    login.SetGatewayUri("gw.example.test:50051");
    EXPECT_THAT(UserText(RC_000_003, 0), StartsWith(L"クイローラサーバ[gw.example.test] に接続できませんでした。\n\n"));
    EXPECT_EQ(UserText(RC_000_003, -300),
              L"リモートデスクトップ接続が異常終了しました。\n\n繰り返し発生する場合、以下の内容を実施してください。\n"
              L"・手元端末と対象機器(接続先機器)の再起動\n・ネットワーク機器の再起動。");
}

TEST(ErrorMessageJapaneseTest, CertificateTextInJapanese)
{
    const std::wstring detail = L"証明書の有効期限が切れたか、まだ有効になっていません。";
    EXPECT_EQ(
        UserText(RC_000_002, 3, &detail),
        L"SSLセキュリティ証明書情報に問題を確認しました。接続を終了します。\n\n以下の内容を確認してください。\n"
        L"・インターネットに接続できること\n・対象機器(接続先機器)の日時表示が正しいこと\n\nエラーが解消しない場合は、"
        L"貴社のアカウント管理者に、エラーの内容とエラーが発生したことをお伝えください。\n\n\n" +
            detail);
}

TEST(ErrorMessageJapaneseTest, ReportKeepsTheLanguageOfItsFirstCall)
{
    QLTEST::HookRecorder hooks;
    ErrorMessage::Report(LogRecord().SetMessageId(RC_029_003), L"", 0, 0, true);
    // The error line's technical text stays English; the notice is formatted
    // by Format, which first ran once the store said Japanese.
    EXPECT_THAT(hooks.ErrorLines(),
                ElementsAre(L"messageid : \"029-003\"\tmessage : \"Error that named pipe cannot open.\""));
    EXPECT_THAT(hooks.Notices(), ElementsAre(Pair(708, L"名前付きパイプが開けませんでした。")));
}

} // namespace
} // namespace QLCOMMON
