#include "settings/SettingCommon.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingCommonTest, FreshStoreHoldsDefaultsAndRegistersItself)
{
    {
        QLCOMMON::SettingCommon store;
        EXPECT_EQ(QLCOMMON::SettingCommon::s_instance, &store);
        EXPECT_TRUE(store.m_cfg_map.empty());
        EXPECT_TRUE(store.m_file_name.empty());
        ASSERT_FALSE(store.m_program_folder.empty());
        EXPECT_EQ(store.m_program_folder.back(), L'/');
        EXPECT_EQ(store.m_grpc_send_buf_size, 1048576);
        EXPECT_EQ(store.m_https_timeout, 10);
        EXPECT_TRUE(store.m_http_use_proxy);
        EXPECT_EQ(store.m_dividing_size, 32768);
        EXPECT_EQ(store.m_app_type, "desktop");
        EXPECT_EQ(store.m_app_edition, "standard");
        EXPECT_EQ(store.m_app_version, "1.0");
        EXPECT_EQ(store.m_grpc_timeout, 20);
        EXPECT_EQ(store.m_keep_alive_interval, 30);
        EXPECT_EQ(store.m_auto_update_check_interval, 1209600);
        EXPECT_EQ(store.m_qos_record_time, 3000);
        EXPECT_EQ(store.m_ql_core_api_uri.rfind("https://", 0), 0u);
        EXPECT_TRUE(store.m_auto_update_uri.ends_with("/app-info/main.json"));
        EXPECT_EQ(store.m_auto_update_uri.rfind("https://", 0), 0u);
    }
    EXPECT_EQ(QLCOMMON::SettingCommon::s_instance, nullptr);
}

TEST(SettingCommonTest, AccessorsReadWhatTheyWrite)
{
    QLCOMMON::SettingCommon store;
    store.SetName("user@example.com");
    store.SetHttpProxyPort(8080);
    store.SetHttpUseProxy(false);
    EXPECT_EQ(store.GetName(), "user@example.com");
    EXPECT_EQ(store.m_name, "user@example.com");
    EXPECT_EQ(store.GetHttpProxyPort(), 8080);
    EXPECT_FALSE(store.GetHttpUseProxy());
}

} // namespace
