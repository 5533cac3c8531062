// Reporting through the registry in English: error lines, notices, the user
// texts with the server, gateway or proxy they name, and the message lock.
#include "win-common/messages/ErrorMessage.h"

#include "tests/support/HookRecorder.h"
#include "win-common/log/Log.h"
#include "win-common/log/LogHooks.h"
#include "win-common/login/AuthenticationCommon.h"
#include "win-common/login/ProcessMessageSources.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/settings/SettingCommon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace QLCOMMON {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StartsWith;

class ErrorMessageTest : public ::testing::Test {
protected:
    // The texts name what the process's store and login hold, as in the programs.
    void SetUp() override
    {
        ErrorMessage::SetSources(ProcessMessageSources());
        ErrorMessage::Merge();
        m_store = std::make_unique<SettingCommon>();
        m_store->m_ql_core_api_uri = "https://login.example.test:8443/api/v1";
        m_store->m_http_proxy_host = "proxy.example.test";
        m_store->m_http_proxy_port = 3128;
    }
    void TearDown() override
    {
        ErrorMessage::s_productCode.clear();
        ErrorMessage::SetSources({});
    }

    // The user text of a code as GetText gives it.
    static std::wstring UserText(const char* code, int sub, const std::wstring* detail = nullptr)
    {
        std::wstring text = L"stale";
        ErrorMessage::GetText(&text, code, sub, detail);
        return text;
    }

    std::unique_ptr<SettingCommon> m_store;
    QLTEST::HookRecorder m_hooks;
};

TEST_F(ErrorMessageTest, ErrorLineCarriesShownCodeAndTechnicalText)
{
    ErrorMessage::s_productCode = "ql-agent";
    ErrorMessage::Report(LogRecord().SetMessageId(RC_029_001).Add("objectname", "pipe"), L"", 0, 0, false);
    ErrorMessage::Report(LogRecord("own text").SetMessageId(RC_006_011_001), L"", 401, 0, false);
    ErrorMessage::s_productCode.clear();
    ErrorMessage::Report(LogRecord().SetMessageId(RC_029_001), L"", 0, 0, false);

    EXPECT_THAT(m_hooks.ErrorLines(),
                ElementsAre(L"messageid : \"ql-agent-029-001\"\tmessage : \"Error that named pipe cannot be "
                            L"created.\"\tobjectname : \"pipe\"",
                            L"messageid : \"ql-agent-011-001\"\tmessage : \"own text\"",
                            L"messageid : \"029-001\"\tmessage : \"Error that named pipe cannot be created.\""));
    EXPECT_THAT(m_hooks.Notices(), IsEmpty());
}

TEST_F(ErrorMessageTest, TechnicalTextKeepsItsPlaceholder)
{
    ErrorMessage::Report(LogRecord().SetMessageId(RC_006_011_001), L"", 0, 0, false);
    EXPECT_THAT(m_hooks.ErrorLines(), ElementsAre(HasSubstr(L"(HTTP status %d).\"")));
}

TEST_F(ErrorMessageTest, ItemsInMessageFollowTheMessageAfterABlank)
{
    LogRecord record("pipe broken");
    record.Add("request", 19);
    record.itemsInMessage = true;
    ErrorMessage::Report(record.SetMessageId(RC_020_001), L"", 0, 0, false);
    EXPECT_THAT(m_hooks.ErrorLines(), ElementsAre(L"messageid : \"020-001\"\tmessage : \"pipe broken request : 19\""));
}

TEST_F(ErrorMessageTest, CodeWithoutMessageIsLoggedAsGivenAndShowsNoText)
{
    ErrorMessage::s_productCode = "ql-agent";
    ErrorMessage::Report(LogRecord("IGRPCRequestRemoteConnection").SetMessageId(RC_000_011), L"", 0, 0, true);
    ErrorMessage::Report(LogRecord().SetMessageId(RC_000_011), L"", 0, 77, true);

    EXPECT_THAT(m_hooks.ErrorLines(),
                ElementsAre(L"messageid : \"ql-agent-#000-011\"\tmessage : \"IGRPCRequestRemoteConnection\"",
                            L"messageid : \"ql-agent-#000-011\"\tmessage : \"\""));
    EXPECT_THAT(m_hooks.Notices(), ElementsAre(Pair(0, L""), Pair(77, L"")));

    std::wstring text = L"stale";
    EXPECT_EQ(ErrorMessage::GetText(&text, RC_000_011, 0, nullptr), 0);
    EXPECT_EQ(text, L"");
}

TEST_F(ErrorMessageTest, RecordWithoutCodeIsNotLoggedButStillShown)
{
    ErrorMessage::Report(LogRecord("no code"), L"", 0, 12, true);
    EXPECT_THAT(m_hooks.ErrorLines(), IsEmpty());
    EXPECT_THAT(m_hooks.Notices(), ElementsAre(Pair(12, L"")));
}

TEST_F(ErrorMessageTest, NoticeShowsGivenNumberOrTheMessagesOwn)
{
    ErrorMessage::Report(LogRecord().SetMessageId(RC_000_003), L"", -100, 0, true);
    ErrorMessage::Report(LogRecord().SetMessageId(RC_000_003), L"", -100, 555, true);
    ErrorMessage::Report(LogRecord().SetMessageId(RC_029_006), L"custom text", 0, 0, true);
    const auto notices = m_hooks.Notices();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].first, 191);
    EXPECT_THAT(notices[0].second, StartsWith(L"The connection to the Quillora server has been broken.\n\nThe reason"));
    EXPECT_EQ(notices[1].first, 555);
    EXPECT_EQ(notices[2], std::make_pair(711, std::wstring(L"custom text")));
}

TEST_F(ErrorMessageTest, LoginServerAndProxyFilledIn)
{
    EXPECT_EQ(ErrorMessage::GetText(nullptr, RC_019_016_004, 0, nullptr), 141);
    EXPECT_THAT(UserText(RC_019_016_004, 0),
                StartsWith(L"Failed to connect to the Quillora server [login.example.test : 8443]\n\n"));

    EXPECT_EQ(ErrorMessage::GetText(nullptr, RC_019_016_004, 1, nullptr), 142);
    EXPECT_THAT(UserText(RC_019_016_004, 1),
                StartsWith(L"Failed to connect to the HTTP Proxy [proxy.example.test : 3128]\n\n"));

    // The proxy that the auto-configuration script named comes first.
    m_store->SetHttpProxyAddress("10.1.2.3:8080");
    EXPECT_THAT(UserText(RC_006_011_001, 407), StartsWith(L"HTTP Proxy [10.1.2.3 : 8080] authentication failed."));
}

TEST_F(ErrorMessageTest, ProxyOffShowsEmptyHostAndPortZero)
{
    m_store->m_http_use_proxy = false;
    EXPECT_THAT(UserText(RC_000_002, 5), StartsWith(L"Failed to connect to the HTTP Proxy [ : 0]\n"));
}

TEST_F(ErrorMessageTest, GatewayOfTheLastLogin)
{
    EXPECT_THAT(UserText(RC_000_003, 0), StartsWith(L"Failed to connect to the Quillora server []\n"));
    {
        AuthenticationCommon login;
        EXPECT_THAT(UserText(RC_000_003, 0), StartsWith(L"Failed to connect to the Quillora server []\n"));
        login.SetGatewayUri("https://gw.example.test:50051");
        EXPECT_THAT(UserText(RC_000_003, -92),
                    StartsWith(L"Failed to connect to the Quillora server [gw.example.test]\n"));
        // The refinement has the same kind but no placeholder: shown unchanged.
        EXPECT_THAT(UserText(RC_000_003, -95), StartsWith(L"The connection to the Quillora server has been broken.\n"));
    }
    EXPECT_THAT(UserText(RC_000_003, 0), StartsWith(L"Failed to connect to the Quillora server []\n"));
}

TEST_F(ErrorMessageTest, CertificateTextWithTheFailuresOwnDetail)
{
    const std::wstring head =
        L"Detected a problem in SSL security certificate information. The connection is "
        L"terminating.\n\nPlease check the followings:\n-Internet access is available\n-Correct "
        L"date and time display\n\nIf the error does not resolve, inform your account manager the "
        L"error content.\n\n";
    const std::wstring detail = L"The security certificate has expired or is not yet valid.";
    EXPECT_EQ(ErrorMessage::GetText(nullptr, RC_000_002, 3, nullptr), 43);
    EXPECT_EQ(UserText(RC_000_002, 3, &detail), head + L"\n" + detail);
    EXPECT_EQ(UserText(RC_000_002, 1), head);

    ErrorMessage::Report(LogRecord("chain ends in an unknown root").SetMessageId(RC_000_002), L"", 2, 0, true);
    EXPECT_THAT(m_hooks.Notices(), ElementsAre(Pair(43, head + L"\nchain ends in an unknown root")));
}

TEST_F(ErrorMessageTest, WithoutSettingsStoreTemplatesStayUnchanged)
{
    m_store.reset();
    EXPECT_THAT(UserText(RC_019_016_000, 0), StartsWith(L"Failed to connect to the Quillora server [%s : %d]\n"));
    EXPECT_EQ(UserText(RC_000_002, 4), L"The name on the security certificate is invalid or does not match the name of "
                                       L"the Server.");
}

// The sources are asked each time a text is made: an address that changes
// shows in the next text, and one the sources do not have leaves the template.
TEST_F(ErrorMessageTest, SourcesAreAskedWhenTheTextIsMade)
{
    std::optional<UrlInfo> server = UrlInfo("https://first.example.test:8443", -1);
    std::vector<int32_t> kinds;
    ErrorMessage::SetSources({nullptr, [&](int32_t kind) {
                                  kinds.push_back(kind);
                                  return server;
                              }});
    EXPECT_THAT(UserText(RC_019_016_000, 0),
                StartsWith(L"Failed to connect to the Quillora server [first.example.test : 8443]\n"));
    server = UrlInfo("https://second.example.test:9443", -1);
    EXPECT_THAT(UserText(RC_019_016_000, 0),
                StartsWith(L"Failed to connect to the Quillora server [second.example.test : 9443]\n"));
    server.reset();
    EXPECT_THAT(UserText(RC_019_016_000, 0), StartsWith(L"Failed to connect to the Quillora server [%s : %d]\n"));
    EXPECT_THAT(kinds, ElementsAre(MESSAGE_KIND_LOGIN_SERVER, MESSAGE_KIND_LOGIN_SERVER, MESSAGE_KIND_LOGIN_SERVER));

    ErrorMessage::SetSources({});
    EXPECT_THAT(UserText(RC_019_016_000, 0), StartsWith(L"Failed to connect to the Quillora server [%s : %d]\n"));
}

TEST_F(ErrorMessageTest, RefinementWithoutReferenceNumber)
{
    EXPECT_EQ(ErrorMessage::GetText(nullptr, RC_006_011_001, 400, nullptr), 0);
    EXPECT_EQ(UserText(RC_006_011_001, 400), L"");
    EXPECT_THAT(UserText(RC_006_011_001, 404),
                StartsWith(L"Failed to connect to the Quillora server [login.example.test : 8443]\n"));
}

TEST_F(ErrorMessageTest, HooksRunUnderTheMessageLock)
{
    std::optional<bool> otherThreadGotLock;
    SetErrorHook([&](const std::wstring&) {
        std::thread([&] {
            otherThreadGotLock = g_messageLock.try_lock();
            if (*otherThreadGotLock) {
                g_messageLock.unlock();
            }
        }).join();
    });
    ErrorMessage::Report(LogRecord().SetMessageId(RC_029_002), L"", 0, 0, false);
    ASSERT_TRUE(otherThreadGotLock.has_value());
    EXPECT_FALSE(*otherThreadGotLock);
}

TEST_F(ErrorMessageTest, HookFailureReachesTheCallerWithTheLockReleased)
{
    SetNotifyHook([](int, const std::wstring&) { throw std::runtime_error("dialog failed"); });
    EXPECT_THROW(ErrorMessage::Report(LogRecord().SetMessageId(RC_029_002), L"", 0, 0, true), std::runtime_error);
    bool free = false;
    std::thread([&] {
        free = g_messageLock.try_lock();
        if (free) {
            g_messageLock.unlock();
        }
    }).join();
    EXPECT_TRUE(free);
    EXPECT_EQ(m_hooks.ErrorLines().size(), 1u);
}

TEST_F(ErrorMessageTest, NotifyPassesTextWithoutLookup)
{
    ErrorMessage::Notify(L"update failed", 185);
    EXPECT_THAT(m_hooks.Notices(), ElementsAre(Pair(185, L"update failed")));
    SetNotifyHook(nullptr);
    ErrorMessage::Notify(L"nobody listens", 1); // no target: nothing happens
}

} // namespace
} // namespace QLCOMMON
