#include "win-common/settings/SettingCommon.h"

#include <gtest/gtest.h>

namespace {

// The store's own reading of the manual proxy, for message texts.
class SettingCommonProxyInfo : public testing::Test {
protected:
    SettingCommonProxyInfo()
    {
        store.SetHttpUseProxy(true);
        store.SetHttpProxyHost("10.0.0.1:8080");
        store.SetHttpProxyPort(3128);
        store.SetHttpUserProxyAuth(true);
        store.SetHttpProxyUser("alice");
        store.SetHttpProxyPass("secret");
    }

    QLCOMMON::SettingCommon store;
};

TEST_F(SettingCommonProxyInfo, PortSettingWinsWhateverTheSetupFlagsSay)
{
    store.SetHttpUseManualProxySetup(false);
    store.SetHttpUseAutoProxySetup(true);
    store.SetHttpProxyAddress("script.example:1");
    const QLCOMMON::ProxyInfo proxy = store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "10.0.0.1");
    EXPECT_EQ(proxy.GetPort(), 3128);
    EXPECT_EQ(proxy.user, "alice");
    EXPECT_EQ(proxy.password, "secret");
    EXPECT_EQ(store.GetHttpProxyAddress(), "script.example:1");
}

TEST_F(SettingCommonProxyInfo, PortZeroKeepsThePortOfTheHostText)
{
    store.SetHttpProxyPort(0);
    EXPECT_EQ(store.GetProxyInfo().GetPort(), 8080);
    store.SetHttpProxyHost("proxy.example");
    EXPECT_EQ(store.GetProxyInfo().GetPort(), 80);
}

TEST_F(SettingCommonProxyInfo, NothingWhenProxyUseIsOff)
{
    store.SetHttpUseProxy(false);
    const QLCOMMON::ProxyInfo proxy = store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.GetPort(), 0);
    EXPECT_EQ(proxy.user, "");
    EXPECT_EQ(proxy.password, "");
}

TEST_F(SettingCommonProxyInfo, NoCredentialsWithoutProxyAuthentication)
{
    store.SetHttpUserProxyAuth(false);
    const QLCOMMON::ProxyInfo proxy = store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "10.0.0.1");
    EXPECT_EQ(proxy.user, "");
    EXPECT_EQ(proxy.password, "");
}

TEST_F(SettingCommonProxyInfo, UncrackableHostGivesNoAddress)
{
    store.SetHttpProxyHost("bad host");
    const QLCOMMON::ProxyInfo proxy = store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.GetPort(), 0);
}

} // namespace
