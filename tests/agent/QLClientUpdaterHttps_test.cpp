/*
 * Runs the updater's check for updates against local servers: over HTTPS with a certificate of the
 * test authority, over HTTPS with one of a foreign authority, and over plain HTTP. The fixture
 * sets the application, platform and current version once, and Check hands over the address before
 * it asks. Each test scripts its own server, then compares the returned code and the item; the
 * failing checks also look at log lines and notices.
 */
#include "agent/QLClientUpdater.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agent/SettingReaders.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/ScopedHttpTrust.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestCA.h"
#include "tests/support/TrustedList.h"
#include "win-common/error/WinErrors.h"
#include "win-common/http/HttpClientWrapper.h"
#include "win-common/messages/MessageIds.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"

namespace {

using namespace QLCOMMON;

// Two entries under one application, so a test can tell which was picked: for linux-x86_64 the
// answer is 2.1.0.20011, not the desktop's 9.0.0.0. It differs from the fixture's current
// 2.1.0.20010 only in the last part, by one.
constexpr char kDescription[] =
    R"({"tv-agent": {"desktop": {"uri": "https://h/setup.exe", "ver": "9.0.0.0"},)"
    R"( "linux-x86_64": {"uri": "https://h/tv-agent.run", "ver": "2.1.0.20011", "option": "--unattended"}}})";

class UpdaterHttpsTest : public testing::Test {
protected:
    UpdaterHttpsTest()
    {
        m_settings.m_https_timeout = 5;
        m_updater.SetAppName(L"tv-agent");
        m_updater.SetPlatform(L"linux-x86_64");
        m_updater.SetCurrentVersion(L"2.1.0.20010");
    }

    int32_t Check(const std::string& uri, ClientUpdateInfoItem& item)
    {
        m_updater.SetAutoUpdateUri(StringUtils::StringToWstring(uri));
        return m_updater.CheckForUpdates(&item);
    }

    SettingCommon m_settings;
    // The order of these members matters: certificate, trust and list are built from m_ca, and
    // m_updater takes the list, so each has to stand after what it uses.
    QLTEST::TestCA m_ca;
    QLTEST::IssuedCertificate m_certificate = m_ca.Issue();
    QLTEST::ScopedHttpTrust m_trust{m_ca.CertificatePem()};
    QLTEST::TrustedList m_trusted{{m_ca.CertificatePem()}};
    QLClientUpdater m_updater{std::make_shared<HttpClientWrapper>(m_trusted.Get(), &QLAGENT::ReadHttpsTimeout)};
};

TEST_F(UpdaterHttpsTest, DescriptionIsFetchedOverHttpsWithThePreCheckAndItsEntryPicked)
{
    QLTEST::ScriptedHttpServer server(m_certificate.chainPem, m_certificate.keyPem);
    // The body is much longer than 16 bytes, so it arrives in many pieces and must be joined
    // before it is parsed.
    server.Script("/app-info/main.json", {.body = kDescription, .pieceSize = 16});
    ClientUpdateInfoItem item;
    EXPECT_EQ(Check(server.Url("/app-info/main.json"), item), S_OK);
    EXPECT_EQ(item.platform, L"linux-x86_64");
    EXPECT_EQ(item.uri, L"https://h/tv-agent.run");
    EXPECT_EQ(item.ver, L"2.1.0.20011");
    EXPECT_EQ(item.option, L"--unattended");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/app-info/main.json");
}

TEST_F(UpdaterHttpsTest, ServerOfAnotherAuthorityFailsThePreCheckAndIsNotAsked)
{
    const QLTEST::TestCA stranger;
    const QLTEST::IssuedCertificate foreign = stranger.Issue();
    QLTEST::ScriptedHttpServer server(foreign.chainPem, foreign.keyPem);
    server.Script("/app-info/main.json", {.body = kDescription});
    const QLTEST::LogHookRecorder log;
    const QLTEST::HookRecorder hooks;
    ClientUpdateInfoItem item;
    EXPECT_EQ(Check(server.Url("/app-info/main.json"), item), E_FAIL);
    EXPECT_TRUE(item.IsEmpty());
    // No recorded request means the check ended before the GET, not because of an answer.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(log.LinesWith({L"Failed to verify the certficate."}).size(), 1u);
    const auto notices = hooks.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, QLCOMMON::TEXTID_CERTIFICATE);
}

TEST_F(UpdaterHttpsTest, PlainHttpIsTakenFromThisMachineAndAMissingDescriptionFails)
{
    QLTEST::ScriptedHttpServer server;
    server.Script("/main.json", {.body = kDescription});
    ClientUpdateInfoItem item;
    EXPECT_EQ(Check(server.Url("/main.json"), item), S_OK);
    EXPECT_EQ(item.ver, L"2.1.0.20011");

    // Created after the successful check, so the counts below belong to the missing description
    // alone.
    const QLTEST::LogHookRecorder log;
    const QLTEST::HookRecorder hooks;
    ClientUpdateInfoItem missing;
    EXPECT_EQ(Check(server.Url("/gone.json"), missing), E_FAIL);
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_EQ(log.LinesWith({L"Failed to connect to the HTTP server.", L"/gone.json"}).size(), 1u);
    const auto notices = hooks.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, QLCOMMON::TEXTID_SERVER_UNREACHABLE);
    EXPECT_NE(notices[0].second.find(L"localhost"), std::wstring::npos);
}

} // namespace
