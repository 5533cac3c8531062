#pragma once
// The one settings object of a process: every setting of the common library
// and the service as a typed member, all guarded by one re-entrant lock, plus
// the item table through which the settings file is read and written.
//
// Users hold `m_lock` for every read or write of a member and copy text out
// under it; the accessors below do exactly that for single values.

#include <cstdint>
#include <mutex>
#include <string>

#include "net/ProxyInfo.h"
#include "settings/CfgItem.h"

namespace QLCOMMON {

class SettingCommon {
public:
    SettingCommon();
    virtual ~SettingCommon();

    SettingCommon(const SettingCommon&) = delete;
    SettingCommon& operator=(const SettingCommon&) = delete;

    // The process-wide instance: set at the end of construction, cleared first
    // thing in the destructor; null while no store exists.
    static SettingCommon* s_instance;

    std::string GetName();
    void SetName(const std::string& value);
    std::string GetPass();
    void SetPass(const std::string& value);
    bool GetHttpUseProxy();
    void SetHttpUseProxy(bool value);
    std::string GetHttpProxyHost();
    void SetHttpProxyHost(const std::string& value);
    int32_t GetHttpProxyPort();
    void SetHttpProxyPort(int32_t value);
    bool GetHttpUserProxyAuth();
    void SetHttpUserProxyAuth(bool value);
    std::string GetHttpProxyUser();
    void SetHttpProxyUser(const std::string& value);
    std::string GetHttpProxyPass();
    void SetHttpProxyPass(const std::string& value);
    std::string GetAppVersion();
    void SetAppVersion(const std::string& value);
    bool GetEnableAutoUpdate();
    void SetEnableAutoUpdate(bool value);
    bool GetHttpUseAutoProxySetup();
    void SetHttpUseAutoProxySetup(bool value);
    std::string GetHttpAutoConfigUri();
    void SetHttpAutoConfigUri(const std::string& value);
    std::string GetHttpProxyAddress();
    void SetHttpProxyAddress(const std::string& value);
    bool GetHttpUseManualProxySetup();
    void SetHttpUseManualProxySetup(bool value);

    // The manually configured proxy as message texts show it: empty unless
    // HttpUseProxy; HttpProxyHost with HttpProxyPort as its port (a port of 0
    // keeps the host text's own); credentials only with HttpUserProxyAuth.
    // Connections resolve their proxy through the service's proxy resolution.
    ProxyInfo GetProxyInfo();

    std::wstring m_program_folder;      // with its trailing separator
    CfgMap m_cfg_map;                   // filled by the subclass constructor
    std::wstring m_file_name;           // empty unless the subclass names a file
    std::recursive_mutex m_lock;        // Load and Save hold it for their whole run

    int32_t m_grpc_send_buf_size = 1048576;
    int32_t m_grpc_recv_buf_size = 1048576;
    int32_t m_https_send_buf_size = 1048576;
    int32_t m_https_recv_buf_size = 1048576;
    int32_t m_https_timeout = 10;                 // seconds
    bool m_http_use_proxy = true;
    bool m_http_use_auto_proxy_setup = false;
    std::string m_http_auto_config_uri;
    bool m_http_use_manual_proxy_setup = false;
    std::string m_http_proxy_host;
    int32_t m_http_proxy_port = 0;
    bool m_http_user_proxy_auth = false;
    std::string m_http_proxy_user;
    std::string m_http_proxy_pass;
    int32_t m_dividing_size = 32768;              // bytes
    int32_t m_log_level = 0;
    std::string m_log_dir;
    std::string m_ql_core_api_uri;
    std::string m_ql_gateway_uri;
    std::string m_name;
    std::string m_pass;
    bool m_enable_ssl_err_cancel = false;
    std::string m_app_type = "desktop";
    std::string m_app_edition = "standard";
    std::string m_app_version = "1.0";
    std::wstring m_language_code;                 // "en" or "ja", set at start-up
    uint32_t m_language_index = 0;                // 0 English, 1 Japanese
    int32_t m_grpc_timeout = 20;                  // seconds
    int32_t m_keep_alive_interval = 30;           // seconds
    bool m_enable_auto_update = false;
    std::string m_auto_update_uri;
    int64_t m_auto_update_last_check = 0;         // seconds since 1970
    int64_t m_auto_update_check_interval = 1209600;
    std::string m_http_proxy_address;             // last answer of the auto-config script; never saved
    int32_t m_delay_increase_threshold = 125;     // percent
    int32_t m_delay_decrease_threshold = 95;
    int32_t m_delay_clear_threshold = 60;
    int32_t m_qos_record_time = 3000;             // milliseconds

private:
    template <typename T>
    T Get(const T& member);
    template <typename T>
    void Set(T& member, const T& value);
};

} // namespace QLCOMMON
