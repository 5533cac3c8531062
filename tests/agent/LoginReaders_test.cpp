// The login's and the base connection's readers of the process's settings
// store: each value as the store holds it at the call, and the parts' own
// defaults while no store, or only the common one, exists.
#include "agent/StoreLoginSettings.h"

#include <gtest/gtest.h>

#include <utility>

#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "tests/support/TempDir.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLAGENT::SettingMgr;
using QLAGENT::StoreLoginSettings;
using QLCOMMON::SettingCommon;

// A service store with every value the readers hand on set apart from its default.
class LoginReadersTest : public ::testing::Test {
protected:
    LoginReadersTest()
    {
        m_store.m_program_folder = QLCOMMON::StringUtils::StringToWstring(m_dir.Path().string() + "/");
        m_store.SetName("alice");
        m_store.SetPass("secret");
        m_store.m_ql_core_api_uri = "https://login.example:8443";
        m_store.m_ql_gateway_uri = "https://gw.example:443";
        m_store.m_language_code = L"ja";
        m_store.m_language_index = 1;
        m_store.m_enable_ssl_err_cancel = true;
        m_store.m_app_edition = "telvanor";
        m_store.m_app_version = "2.3.4";
        m_store.m_app_type = "server";
        m_store.m_keep_alive_interval = 45;
        m_store.m_max_reconnect_count = 7;
        m_store.m_wait_reconnect_sec = 9;
        m_store.SetDisplayName("desk one");
        m_store.SetGroupName("team a");
    }

    QLTEST::TempDir m_dir;
    SettingMgr m_store;
    StoreLoginSettings m_settings;
};

TEST_F(LoginReadersTest, LoginSettingsAreTheStoresAtEachCall)
{
    EXPECT_TRUE(m_settings.Exists());
    EXPECT_EQ(m_settings.Name(), "alice");
    EXPECT_EQ(m_settings.Password(), "secret");
    EXPECT_EQ(m_settings.CoreApiUri(), "https://login.example:8443");
    EXPECT_EQ(m_settings.GatewayUri(), "https://gw.example:443");
    EXPECT_EQ(m_settings.LanguageCode(), L"ja");
    EXPECT_EQ(m_settings.LanguageIndex(), 1u);
    EXPECT_TRUE(m_settings.EnableSslErrCancel());
    const auto application = m_settings.ReadApplication();
    EXPECT_EQ(application.edition, "telvanor");
    EXPECT_EQ(application.version, "2.3.4");
    EXPECT_EQ(application.type, "server");

    // A change the tray programs make is read by the next call.
    m_store.SetName("bob");
    m_store.m_enable_ssl_err_cancel = false;
    EXPECT_EQ(m_settings.Name(), "bob");
    EXPECT_FALSE(m_settings.EnableSslErrCancel());

    // A password sync writes through to the store and its file.
    m_settings.SetPassword("new-secret");
    EXPECT_EQ(m_store.GetPass(), "new-secret");
    ASSERT_TRUE(m_settings.Save());
    SettingMgr reloaded;
    reloaded.m_program_folder = m_store.m_program_folder;
    ASSERT_EQ(reloaded.Load(), 2);
    EXPECT_EQ(reloaded.GetPass(), "new-secret");
}

TEST_F(LoginReadersTest, BaseConnectionAndLoopValuesAreTheStoresAtEachCall)
{
    const auto connection = QLAGENT::ReadBaseConnectionSettings();
    ASSERT_TRUE(connection.has_value());
    EXPECT_EQ(connection->accountName, "alice");
    EXPECT_TRUE(connection->enableSslErrCancel);
    EXPECT_EQ(connection->keepAliveIntervalSeconds, 45);

    const auto retry = QLAGENT::ReadLoginRetry();
    EXPECT_EQ(retry.maxReconnectCount, 7);
    EXPECT_EQ(retry.waitReconnectSec, 9);

    auto names = QLAGENT::ReadGatewayNames();
    EXPECT_EQ(names.name, "desk one");
    EXPECT_EQ(names.group, "team a");
    // The display name counts only while it is to be used.
    m_store.SetUseDisplayName(false);
    names = QLAGENT::ReadGatewayNames();
    EXPECT_EQ(names.name, "");
    EXPECT_EQ(names.group, "team a");
}

// The values a part works with while the process has no store: the login
// fails at once, the base connection's start likewise, and the loop paces
// as without the service's settings.
TEST_F(LoginReadersTest, WithoutAStoreEachReaderGivesItsDefaults)
{
    SettingCommon* const previous = std::exchange(SettingCommon::s_instance, nullptr);
    EXPECT_FALSE(m_settings.Exists());
    EXPECT_EQ(m_settings.Name(), "");
    EXPECT_EQ(m_settings.Password(), "");
    EXPECT_EQ(m_settings.CoreApiUri(), "");
    EXPECT_EQ(m_settings.GatewayUri(), "");
    EXPECT_EQ(m_settings.LanguageCode(), L"");
    EXPECT_EQ(m_settings.LanguageIndex(), 0u);
    EXPECT_FALSE(m_settings.EnableSslErrCancel());
    EXPECT_EQ(m_settings.ReadApplication().edition, "");
    m_settings.SetPassword("ignored");
    EXPECT_FALSE(m_settings.Save());

    EXPECT_FALSE(QLAGENT::ReadBaseConnectionSettings().has_value());
    const auto retry = QLAGENT::ReadLoginRetry();
    EXPECT_EQ(retry.maxReconnectCount, 0);
    EXPECT_EQ(retry.waitReconnectSec, 1);
    EXPECT_EQ(QLAGENT::ReadGatewayNames().name, "");
    EXPECT_EQ(QLAGENT::ReadGatewayNames().group, "");
    SettingCommon::s_instance = previous;
    EXPECT_EQ(m_store.GetPass(), "secret");
}

// A store of the common library alone (as in the tray) has no service values.
TEST(LoginReadersCommonStoreTest, ServiceValuesAreTheDefaultsOfAStoreWithoutThem)
{
    SettingCommon store;
    store.SetName("alice");
    ASSERT_EQ(SettingCommon::s_instance, &store);
    EXPECT_EQ(QLAGENT::ReadBaseConnectionSettings()->accountName, "alice");
    EXPECT_EQ(QLAGENT::ReadLoginRetry().waitReconnectSec, 1);
    EXPECT_EQ(QLAGENT::ReadGatewayNames().group, "");
}

} // namespace
