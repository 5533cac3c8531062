#include "agent/SettingMgr.h"

namespace QLAGENT {

std::shared_ptr<SettingMgr> SettingMgr::s_settings;

SettingMgr::SettingMgr()
{
    m_file_name = L"tvcln.cfg";
    m_key_file_name = L"tvcln.key";

    // Registration order is the order in which a save appends the persisted
    // items that the file lacks.
    struct Flags {
        bool persist;
        bool encrypted;
    };
    constexpr Flags kPersisted{true, false};
    constexpr Flags kSecret{true, true};
    constexpr Flags kLoadOnly{false, false};
    auto add = [this](const char* key, Flags flags, auto* member) {
        m_cfg_map.emplace_back(key, flags.persist, true, flags.encrypted, member);
    };
    add("HttpUseProxy", kPersisted, &m_http_use_proxy);
    add("HttpUseAutoProxySetup", kPersisted, &m_http_use_auto_proxy_setup);
    add("HttpAutoConfigUri", kPersisted, &m_http_auto_config_uri);
    add("HttpUseManualProxySetup", kPersisted, &m_http_use_manual_proxy_setup);
    add("HttpProxyHost", kPersisted, &m_http_proxy_host);
    add("HttpProxyPort", kPersisted, &m_http_proxy_port);
    add("HttpUserProxyAuth", kPersisted, &m_http_user_proxy_auth);
    add("HttpProxyUser", kPersisted, &m_http_proxy_user);
    add("HttpProxyPass", kSecret, &m_http_proxy_pass);
    add("Name", kPersisted, &m_name);
    add("Pass", kSecret, &m_pass);
    add("AutoLogin", kPersisted, &m_auto_login);
    add("UseDisplayName", kPersisted, &m_use_display_name);
    add("DisplayName", kPersisted, &m_display_name);
    add("GroupName", kPersisted, &m_group_name);
    add("GrpcSendBufSize", kLoadOnly, &m_grpc_send_buf_size);
    add("GrpcRecvBufSize", kLoadOnly, &m_grpc_recv_buf_size);
    add("GrpcTimeout", kLoadOnly, &m_grpc_timeout);
    add("HttpsSendBufSize", kLoadOnly, &m_https_send_buf_size);
    add("HttpsRecvBufSize", kLoadOnly, &m_https_recv_buf_size);
    add("HttpsTimeout", kLoadOnly, &m_https_timeout);
    add("LogLevel", kLoadOnly, &m_log_level);
    add("LogDir", kLoadOnly, &m_log_dir);
    add("QLCoreAPIUri", kLoadOnly, &m_ql_core_api_uri);
    add("QLGatewayUri", kLoadOnly, &m_ql_gateway_uri);
    add("EnableSSLErrCancel", kLoadOnly, &m_enable_ssl_err_cancel);
    add("AppType", kLoadOnly, &m_app_type);
    add("AppEdition", kLoadOnly, &m_app_edition);
    add("EnableAsApp", kLoadOnly, &m_enable_as_app);
    add("CheckLocalServer", kLoadOnly, &m_check_local_server);
    add("CheckTime", kLoadOnly, &m_check_time);
    add("WaitReconnectSec", kLoadOnly, &m_wait_reconnect_sec);
    add("MaxReconnectCount", kLoadOnly, &m_max_reconnect_count);
    add("DividingSize", kLoadOnly, &m_dividing_size);
    add("EnableAutoUpdate", kPersisted, &m_enable_auto_update);
    add("AutoUpdateUri", kLoadOnly, &m_auto_update_uri);
    add("AutoUpdateLastCheck", kPersisted, &m_auto_update_last_check);
    add("AutoUpdateCheckInterval", kPersisted, &m_auto_update_check_interval);
    add("DelayIncreaseThreshold", kLoadOnly, &m_delay_increase_threshold);
    add("DelayDecreaseThreshold", kLoadOnly, &m_delay_decrease_threshold);
    add("DelayClearThreshold", kLoadOnly, &m_delay_clear_threshold);
    add("QosRecordTime", kLoadOnly, &m_qos_record_time);
}

std::shared_ptr<SettingMgr> SettingMgr::GetInstance()
{
    if (!s_settings) {
        s_settings = std::make_shared<SettingMgr>();
    }
    return s_settings;
}

bool SettingMgr::GetAutoLogin()
{
    return Get(m_auto_login);
}
void SettingMgr::SetAutoLogin(bool value)
{
    Set(m_auto_login, value);
}
bool SettingMgr::GetUseDisplayName()
{
    return Get(m_use_display_name);
}
void SettingMgr::SetUseDisplayName(bool value)
{
    Set(m_use_display_name, value);
}
std::string SettingMgr::GetDisplayName()
{
    return Get(m_display_name);
}
bool SettingMgr::SetDisplayName(const std::string& value)
{
    return SetSavedText(m_display_name, value);
}
std::string SettingMgr::GetGroupName()
{
    return Get(m_group_name);
}
bool SettingMgr::SetGroupName(const std::string& value)
{
    return SetSavedText(m_group_name, value);
}

} // namespace QLAGENT
