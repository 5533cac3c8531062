/*
 * Checks how the proxy for a URL is chosen from the settings: the switch for proxy use decides
 * first, then an auto-config script may name a proxy, then the manual host and port apply, and the
 * credentials join the result. The fixture holds the settings store, a local web server that hands
 * out the script, and the resolver under test, which takes the settings anew at each call. Scripts
 * are really run by a helper program, and the proxies they name are local ports that work, refuse
 * or stay silent. The tests also look at the proxy address kept in the store, which a resolution
 * rewrites or empties.
 */
#include "agent/ProxySetting.h"
#include "agent/SettingReaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <utility>

#include "platform/ProxyAutoConfig.h"
#include "tests/support/FullBacklogListener.h"
#include "tests/support/HttpFileServer.h"
#include "tests/support/HttpProxyServer.h"
#include "tests/support/LogHookRecorder.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/TempDir.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using QLCOMMON::ProxyInfo;

const char kLoginUrl[] = "https://login.example.com/api/login";

class ProxySettingTest : public testing::Test {
protected:
    ProxySettingTest()
    {
        QLPLATFORM::ProxyAutoConfig::SetHelperPath(QLTEST_PAC_HELPER);
        // The helper's start on a loaded machine under a sanitizer can take
        // longer than the service's five seconds: these tests are about the
        // answers, not the time limit.
        QLPLATFORM::ProxyAutoConfig::SetDefaultLimits(
            {std::chrono::seconds(30), 1024UL * 1024, std::chrono::seconds(30)});
        m_store.SetHttpUseProxy(true);
        // The host text brings its own port, 3128, beside the port setting of 8080, so a result
        // shows which of the two was taken.
        m_store.SetHttpProxyHost("10.0.0.1:3128");
        m_store.SetHttpProxyPort(8080);
        m_store.SetHttpProxyUser("alice");
        m_store.SetHttpProxyPass("s3cret");
    }

    // Automatic setup with a script (in a file, served over loopback) that answers this.
    void UseScriptAnswering(const std::string& answer)
    {
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before anything can fetch it.
        std::ofstream(m_folder.Path() / "proxy.pac")
            << "function FindProxyForURL(url, host) { return \"" << answer << "\"; }\n";
        m_store.SetHttpUseAutoProxySetup(true);
        m_store.SetHttpAutoConfigUri(m_server.Url("proxy.pac"));
    }

    // The limits are shared by the whole process, so the longer ones set in the constructor must
    // not stay behind for other tests.
    ~ProxySettingTest() override { QLPLATFORM::ProxyAutoConfig::SetDefaultLimits({}); }

    // Its construction makes it the process's store, the one ProxyStore() is about, so it comes
    // before m_setting. The folder likewise comes before the server that serves from it and is
    // destroyed after it.
    QLCOMMON::SettingCommon m_store;
    QLTEST::TempDir m_folder;
    QLTEST::HttpFileServer m_server{m_folder.Path()};
    QLAGENT::ProxySetting m_setting{QLAGENT::ProxyStore()};
};

TEST_F(ProxySettingTest, NothingWhenProxyUseIsOffWhateverElseIsSet)
{
    UseScriptAnswering("PROXY 127.0.0.1:1");
    m_store.SetHttpUseManualProxySetup(true);
    m_store.SetHttpUserProxyAuth(true);
    // An address left by an earlier resolution. It has to be emptied even though this resolution
    // ends at the switch.
    m_store.SetHttpProxyAddress("left.from.before:1");
    m_store.SetHttpUseProxy(false);
    const ProxyInfo proxy = m_setting.GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.user, "");
    EXPECT_EQ(proxy.password, "");
    EXPECT_EQ(m_store.GetHttpProxyAddress(), "");
}

// DIRECT from the script means that the script names no proxy, not that none is to be used: the
// manual one still applies.
TEST_F(ProxySettingTest, ScriptChoosingDirectLeavesTheManualProxy)
{
    UseScriptAnswering("DIRECT");
    m_store.SetHttpUseManualProxySetup(true);
    const ProxyInfo proxy = m_setting.GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), "10.0.0.1");
    EXPECT_EQ(proxy.GetPort(), 8080);
    EXPECT_EQ(m_store.GetHttpProxyAddress(), "");
}

TEST_F(ProxySettingTest, FirstReachableProxyOfTheScriptIsUsed)
{
    const QLTEST::RefusingPort refusing;
    const QLTEST::FullBacklogListener silent;
    const QLTEST::HttpProxyServer tinyproxy(QLTEST::HttpProxyServer::Kind::Tinyproxy);
    UseScriptAnswering("PROXY " + refusing.Address() + "; PROXY 127.0.0.1:" + std::to_string(silent.Port()) +
                       "; SOCKS " + tinyproxy.Address() + "; PROXY " + tinyproxy.Address() + "; DIRECT");
    m_store.SetHttpUseManualProxySetup(true);
    m_store.SetHttpUserProxyAuth(true);
    const ProxyInfo proxy = m_setting.GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), "127.0.0.1");
    EXPECT_EQ(proxy.GetPort(), tinyproxy.Port());
    EXPECT_FALSE(proxy.IsHttps());
    EXPECT_EQ(proxy.user, "alice");
    EXPECT_EQ(proxy.password, "s3cret");
    EXPECT_EQ(m_store.GetHttpProxyAddress(), tinyproxy.Address());
}

// A script whose proxies all fail is treated like one that named none: without manual setup the
// result is empty, and with it the manual host is used.
TEST_F(ProxySettingTest, ScriptNamingOnlyUnreachableProxiesGivesNone)
{
    const QLTEST::RefusingPort first;
    const QLTEST::RefusingPort second;
    UseScriptAnswering("PROXY " + first.Address() + "; PROXY " + second.Address());
    m_store.SetHttpUseManualProxySetup(false);
    EXPECT_EQ(m_setting.GetProxyInfo(kLoginUrl).GetHost(), "");
    EXPECT_EQ(m_store.GetHttpProxyAddress(), "");
    m_store.SetHttpUseManualProxySetup(true);
    EXPECT_EQ(m_setting.GetProxyInfo(kLoginUrl).GetHost(), "10.0.0.1");
}

TEST_F(ProxySettingTest, FailingScriptIsLoggedAndTheManualProxyApplies)
{
    std::ofstream(m_folder.Path() / "broken.pac") << "function FindProxyForURL(url, host) { throw 'no'; }\n";
    m_store.SetHttpUseAutoProxySetup(true);
    m_store.SetHttpAutoConfigUri(m_server.Url("broken.pac"));
    m_store.SetHttpUseManualProxySetup(true);
    const QLTEST::LogHookRecorder log;
    EXPECT_EQ(m_setting.GetProxyInfo(kLoginUrl).GetHost(), "10.0.0.1");
    const auto lines =
        log.LinesWith(QLCOMMON::LOG_DEBUG, L"message : \"Failed to WinHttpGetProxyForUrl.\"\terr : 12166");
    // A script that throws is logged with 12166 and one that the server does not have with 12167,
    // so a single recorder can count the two failures apart.
    EXPECT_EQ(lines.size(), 1u);

    m_store.SetHttpAutoConfigUri(m_server.Url("missing.pac"));
    EXPECT_EQ(m_setting.GetProxyInfo(kLoginUrl).GetHost(), "10.0.0.1");
    EXPECT_EQ(log.LinesWith(QLCOMMON::LOG_DEBUG, L"err : 12167").size(), 1u);
}

TEST_F(ProxySettingTest, NoProxyWithoutManualSetupEvenWithAHost)
{
    m_store.SetHttpUseManualProxySetup(false);
    EXPECT_EQ(m_setting.GetProxyInfo(kLoginUrl).GetHost(), "");
}

// The credentials depend on the authentication switch and not on a host having been found, so a
// caller can get a user name together with an empty host. With proxy use off they stay empty too.
TEST_F(ProxySettingTest, CredentialsComeWithAuthenticationEvenWithoutAProxy)
{
    m_store.SetHttpUseManualProxySetup(false);
    m_store.SetHttpUserProxyAuth(true);
    const ProxyInfo proxy = m_setting.GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.user, "alice");
    EXPECT_EQ(proxy.password, "s3cret");
}

// A resolution during whose script the tray saves new settings.
class SavedDuringTheScript : public QLAGENT::ProxySetting {
public:
    explicit SavedDuringTheScript(std::function<void()> save)
        : ProxySetting(QLAGENT::ProxyStore()), m_save(std::move(save))
    {
    }

    // Lets the real script run to its answer and saves only then, so the change falls exactly
    // between the script and the steps that follow it in the same resolution.
    std::wstring GetProxyForUrl(const std::wstring& scriptUrl, const std::wstring& url) override
    {
        std::wstring entry = ProxySetting::GetProxyForUrl(scriptUrl, url);
        m_save();
        return entry;
    }

private:
    const std::function<void()> m_save;
};

TEST_F(ProxySettingTest, SettingsSavedWhileTheScriptRunsCountForWhatFollowsTheScript)
{
    UseScriptAnswering("DIRECT");
    m_store.SetHttpUseManualProxySetup(true);
    SavedDuringTheScript setting([this] {
        m_store.SetHttpUseProxy(false);
        m_store.SetHttpProxyHost("10.0.0.2:3129");
        // Zero hands the choice to the port in the host text, hence 3129 below. The password is
        // not saved anew and stays s3cret.
        m_store.SetHttpProxyPort(0);
        m_store.SetHttpUserProxyAuth(true);
        m_store.SetHttpProxyUser("bob");
    });
    // Whether a proxy is used was decided before the script ran; the manual
    // proxy and the credentials are taken after it.
    const ProxyInfo proxy = setting.GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), "10.0.0.2");
    EXPECT_EQ(proxy.GetPort(), 3129);
    EXPECT_EQ(proxy.user, "bob");
    EXPECT_EQ(proxy.password, "s3cret");
    // The next resolution takes the saved settings from its start.
    EXPECT_EQ(m_setting.GetProxyInfo(kLoginUrl).GetHost(), "");
}

// Uses no fixture, because ProxySettingTest would bring a store with it. Without a store the
// result is an empty proxy, not a failure.
TEST(ProxySettingWithoutStore, ThereIsNoProxy)
{
    {
        // Gone again: the process has no store.
        QLCOMMON::SettingCommon gone;
    }
    ASSERT_EQ(QLCOMMON::SettingCommon::s_instance, nullptr);
    const ProxyInfo proxy = QLAGENT::ProxySetting(QLAGENT::ProxyStore()).GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.user, "");
}

struct ManualCase {
    const char* host;
    int32_t port;
    const char* expectedHost;
    int expectedPort;
};

// GoogleTest finds this function by its argument's type and names a failing case with it.
// Otherwise it would print the struct's raw bytes.
void PrintTo(const ManualCase& c, std::ostream* os)
{
    *os << '"' << c.host << "\" port " << c.port;
}

class ProxySettingManual : public ProxySettingTest, public testing::WithParamInterface<ManualCase> {};

TEST_P(ProxySettingManual, PortSettingWinsUnlessItIsZero)
{
    m_store.SetHttpUseManualProxySetup(true);
    m_store.SetHttpProxyHost(GetParam().host);
    m_store.SetHttpProxyPort(GetParam().port);
    const ProxyInfo proxy = m_setting.GetProxyInfo(kLoginUrl);
    EXPECT_EQ(proxy.GetHost(), GetParam().expectedHost);
    EXPECT_EQ(proxy.GetPort(), GetParam().expectedPort);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxySettingManual,
                         testing::Values(ManualCase{"10.0.0.1:3128", 8080, "10.0.0.1", 8080},
                                         ManualCase{"10.0.0.1:3128", 0, "10.0.0.1", 3128},
                                         ManualCase{"httpproxy:8080", 0, "httpproxy", 8080},
                                         ManualCase{"proxy.example", 0, "proxy.example", 80},
                                         ManualCase{"https://proxy.example", 0, "proxy.example", 443},
                                         ManualCase{"bad host", 3128, "", 3128}));

} // namespace
