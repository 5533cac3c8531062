#pragma once
// The one settings object of a process: every setting of the common library
// and the service as a typed member, all guarded by one re-entrant lock, plus
// the item table through which the settings file is read and written.
//
// Users hold `m_lock` for every read or write of a member and copy text out
// under it; the accessors below do exactly that for single values.

#include <cstdint>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

#include "platform/FileReplacer.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/settings/CfgItem.h"
#include "win-common/settings/CfgKeys.h"
#include "win-common/settings/CfgLine.h"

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

    // The Name setting of the process-wide instance, empty while there is none:
    // the log writer's read, which comes from any thread at any moment, the
    // last ones while the store is going away at the program's end. The
    // destructor clears the instance under the lock this read takes and waits
    // for the reads already begun, so that none touches a store whose members
    // are being destroyed.
    static std::string InstanceName();

    // Reads the settings file once at start-up, after the key file beside it.
    // 0: the file does not exist (nothing read); 2: it exists, whatever it
    // held. A file that exists but cannot be read leaves every setting at its
    // default and blocks every Save, so that it is never replaced by defaults.
    // Throws std::filesystem::filesystem_error when the file's existence
    // cannot be tested or the key file is refused.
    int Load();

    // Writes the persisted items back through "tmp.cfg", keeping every other
    // line of the file. False, with a logged error, when nothing could be
    // written (the file stays as it was). Nothing is written, and true is
    // returned, while AppType is "usb".
    bool Save();

    static CfgLine ParseLine(const std::string& line);
    // `value` points at a member (or text) of `type`; a type without a value
    // form writes nothing after " = ".
    static std::string FormatLine(const std::string& key, const void* value, CfgItemType type,
                                  const std::string& comment);

    // Text setters refuse (return false, change nothing) a value holding a
    // carriage return or a line feed: it would break the settings file's lines.
    // The password setters take any text; passwords are stored encrypted.
    std::string GetName();
    bool SetName(const std::string& value);
    std::string GetPass();
    void SetPass(const std::string& value);
    bool GetHttpUseProxy();
    void SetHttpUseProxy(bool value);
    std::string GetHttpProxyHost();
    bool SetHttpProxyHost(const std::string& value);
    int32_t GetHttpProxyPort();
    void SetHttpProxyPort(int32_t value);
    bool GetHttpUserProxyAuth();
    void SetHttpUserProxyAuth(bool value);
    std::string GetHttpProxyUser();
    bool SetHttpProxyUser(const std::string& value);
    std::string GetHttpProxyPass();
    void SetHttpProxyPass(const std::string& value);
    std::string GetAppVersion();
    bool SetAppVersion(const std::string& value);
    bool GetEnableAutoUpdate();
    void SetEnableAutoUpdate(bool value);
    bool GetHttpUseAutoProxySetup();
    void SetHttpUseAutoProxySetup(bool value);
    std::string GetHttpAutoConfigUri();
    bool SetHttpAutoConfigUri(const std::string& value);
    std::string GetHttpProxyAddress();
    bool SetHttpProxyAddress(const std::string& value);
    bool GetHttpUseManualProxySetup();
    void SetHttpUseManualProxySetup(bool value);

    // The manually configured proxy as message texts show it: empty unless
    // HttpUseProxy; HttpProxyHost with HttpProxyPort as its port (a port of 0
    // keeps the host text's own); credentials only with HttpUserProxyAuth.
    // Connections resolve their proxy through the service's proxy resolution.
    ProxyInfo GetProxyInfo();

    std::wstring m_program_folder; // with its trailing separator
    CfgMap m_cfg_map;              // filled by the subclass constructor
    std::wstring m_file_name;      // empty unless the subclass names a file
    std::wstring m_key_file_name;  // key file beside it; empty: built-in keys only
    CfgKeys m_keys;
    QLPLATFORM::FileReplacer m_replacer;
    std::recursive_mutex m_lock; // Load and Save hold it for their whole run

    int32_t m_grpc_send_buf_size = 1048576;
    int32_t m_grpc_recv_buf_size = 1048576;
    int32_t m_https_send_buf_size = 1048576;
    int32_t m_https_recv_buf_size = 1048576;
    int32_t m_https_timeout = 10; // seconds
    bool m_http_use_proxy = true;
    bool m_http_use_auto_proxy_setup = false;
    std::string m_http_auto_config_uri;
    bool m_http_use_manual_proxy_setup = false;
    std::string m_http_proxy_host;
    int32_t m_http_proxy_port = 0;
    bool m_http_user_proxy_auth = false;
    std::string m_http_proxy_user;
    std::string m_http_proxy_pass;
    int32_t m_dividing_size = 32768; // bytes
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
    std::wstring m_language_code;       // "en" or "ja", set at start-up
    uint32_t m_language_index = 0;      // 0 English, 1 Japanese
    int32_t m_grpc_timeout = 20;        // seconds
    int32_t m_keep_alive_interval = 30; // seconds
    bool m_enable_auto_update = false;
    std::string m_auto_update_uri;
    int64_t m_auto_update_last_check = 0; // seconds since 1970
    int64_t m_auto_update_check_interval = 1209600;
    std::string m_http_proxy_address;         // last answer of the auto-config script; never saved
    int32_t m_delay_increase_threshold = 125; // percent
    int32_t m_delay_decrease_threshold = 95;
    int32_t m_delay_clear_threshold = 60;
    int32_t m_qos_record_time = 3000; // milliseconds

protected:
    // Applies one line of the file (`currentFormat`) or of the legacy block.
    void StoreItemToCfgMap(const std::string& key, const std::string& value, bool currentFormat);
    int ReadCfg(std::istream& in);
    // False when an item could not be written (nothing must then be saved).
    bool RewriteCfg(std::istream& in, std::ostream& out);
    bool WriteItem(CfgItem& item, const std::string& comment, std::ostream& out);

    // One value under the lock, for the accessors of this class and its subclasses.
    template <typename T>
    T Get(const T& member)
    {
        std::lock_guard guard(m_lock);
        return member;
    }
    template <typename T>
    void Set(T& member, const T& value)
    {
        std::lock_guard guard(m_lock);
        member = value;
    }
    // As Set, refusing a text with a line break.
    bool SetText(std::string& member, const std::string& value);

private:
    void ApplyLegacyBlock(const std::string& text);
    void StoreText(CfgItem& item, const std::string& value, bool currentFormat);
    bool SaveLocked(std::string* problem);
    bool FindUnstorable(std::string* key) const;
    std::string FilePath(const std::wstring& name) const;

    // Why the file could not be read at Load; while set, Save refuses.
    std::string m_load_problem;
    // The Base64 texts of the legacy blocks that Load applied; only these are
    // dropped from the file, any other block is kept as it stands.
    std::set<std::string> m_applied_legacy_blocks;
    // Stored forms of encrypted items that did not decrypt (key changed, file
    // damaged): written back unchanged while the item stays empty.
    std::map<std::string, std::string> m_undecryptable;
};

} // namespace QLCOMMON
