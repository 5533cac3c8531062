#include "win-common/settings/SettingCommon.h"

#include <gtest/gtest.h>

namespace {

// The store's own reading of the manual proxy, for message texts.
class SettingCommonProxyInfo : public testing::Test {
protected:
    SettingCommonProxyInfo()
    {
        m_store.SetHttpUseProxy(true);
        m_store.SetHttpProxyHost("10.0.0.1:8080");
        m_store.SetHttpProxyPort(3128);
        m_store.SetHttpUserProxyAuth(true);
        m_store.SetHttpProxyUser("alice");
        m_store.SetHttpProxyPass("secret");
    }

    QLCOMMON::SettingCommon m_store;
};

TEST_F(SettingCommonProxyInfo, PortSettingWinsWhateverTheSetupFlagsSay)
{
    m_store.SetHttpUseManualProxySetup(false);
    m_store.SetHttpUseAutoProxySetup(true);
    m_store.SetHttpProxyAddress("script.example:1");
    const QLCOMMON::ProxyInfo proxy = m_store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "10.0.0.1");
    EXPECT_EQ(proxy.GetPort(), 3128);
    EXPECT_EQ(proxy.user, "alice");
    EXPECT_EQ(proxy.password, "secret");
    EXPECT_EQ(m_store.GetHttpProxyAddress(), "script.example:1");
}

TEST_F(SettingCommonProxyInfo, PortZeroKeepsThePortOfTheHostText)
{
    m_store.SetHttpProxyPort(0);
    EXPECT_EQ(m_store.GetProxyInfo().GetPort(), 8080);
    m_store.SetHttpProxyHost("proxy.example");
    EXPECT_EQ(m_store.GetProxyInfo().GetPort(), 80);
}

TEST_F(SettingCommonProxyInfo, NothingWhenProxyUseIsOff)
{
    m_store.SetHttpUseProxy(false);
    const QLCOMMON::ProxyInfo proxy = m_store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.GetPort(), 0);
    EXPECT_EQ(proxy.user, "");
    EXPECT_EQ(proxy.password, "");
}

TEST_F(SettingCommonProxyInfo, NoCredentialsWithoutProxyAuthentication)
{
    m_store.SetHttpUserProxyAuth(false);
    const QLCOMMON::ProxyInfo proxy = m_store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "10.0.0.1");
    EXPECT_EQ(proxy.user, "");
    EXPECT_EQ(proxy.password, "");
}

TEST_F(SettingCommonProxyInfo, UncrackableHostGivesNoAddress)
{
    m_store.SetHttpProxyHost("bad host");
    const QLCOMMON::ProxyInfo proxy = m_store.GetProxyInfo();
    EXPECT_EQ(proxy.GetHost(), "");
    EXPECT_EQ(proxy.GetPort(), 0);
}

} // namespace
