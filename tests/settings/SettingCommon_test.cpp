#include "win-common/settings/SettingCommon.h"

#include <string>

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
        EXPECT_EQ(store.m_grpc_recv_buf_size, 1048576);
        EXPECT_EQ(store.m_https_send_buf_size, 1048576);
        EXPECT_EQ(store.m_https_recv_buf_size, 1048576);
        EXPECT_EQ(store.m_https_timeout, 10);
        EXPECT_TRUE(store.m_http_use_proxy);
        EXPECT_FALSE(store.m_http_use_auto_proxy_setup);
        EXPECT_FALSE(store.m_http_use_manual_proxy_setup);
        EXPECT_EQ(store.m_http_proxy_port, 0);
        EXPECT_FALSE(store.m_http_user_proxy_auth);
        EXPECT_EQ(store.m_dividing_size, 32768);
        EXPECT_EQ(store.m_log_level, 0);
        for (const std::string* text :
             {&store.m_http_auto_config_uri, &store.m_http_proxy_host, &store.m_http_proxy_user,
              &store.m_http_proxy_pass, &store.m_log_dir, &store.m_ql_gateway_uri, &store.m_name, &store.m_pass,
              &store.m_http_proxy_address}) {
            EXPECT_EQ(*text, "");
        }
        EXPECT_FALSE(store.m_enable_ssl_err_cancel);
        EXPECT_EQ(store.m_app_type, "desktop");
        EXPECT_EQ(store.m_app_edition, "standard");
        EXPECT_EQ(store.m_app_version, "1.0");
        EXPECT_EQ(store.m_language_code, L"");
        EXPECT_EQ(store.m_language_index, 0u);
        EXPECT_EQ(store.m_grpc_timeout, 20);
        EXPECT_EQ(store.m_keep_alive_interval, 30);
        EXPECT_FALSE(store.m_enable_auto_update);
        EXPECT_EQ(store.m_auto_update_last_check, 0);
        EXPECT_EQ(store.m_auto_update_check_interval, 1209600);
        EXPECT_EQ(store.m_delay_increase_threshold, 125);
        EXPECT_EQ(store.m_delay_decrease_threshold, 95);
        EXPECT_EQ(store.m_delay_clear_threshold, 60);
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
