#include "settings/SettingCommon.h"

#include <filesystem>
#include <system_error>

#include "QLBuildDefaults.h"

namespace QLCOMMON {

SettingCommon* SettingCommon::s_instance = nullptr;

namespace {

// The running program's folder with its trailing separator; empty when it
// cannot be read.
std::wstring ProgramFolder()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    auto folder = exe.parent_path().wstring();
    if (folder.empty() || folder.back() != L'/') {
        folder += L'/';
    }
    return folder;
}

} // namespace

SettingCommon::SettingCommon()
    : m_program_folder(ProgramFolder()), m_ql_core_api_uri(QL_DEFAULT_CORE_API_URI),
      m_auto_update_uri(QL_DEFAULT_AUTO_UPDATE_URI)
{
    s_instance = this;
}

SettingCommon::~SettingCommon()
{
    s_instance = nullptr;
}

template <typename T>
T SettingCommon::Get(const T& member)
{
    std::lock_guard guard(m_lock);
    return member;
}

template <typename T>
void SettingCommon::Set(T& member, const T& value)
{
    std::lock_guard guard(m_lock);
    member = value;
}

std::string SettingCommon::GetName() { return Get(m_name); }
void SettingCommon::SetName(const std::string& value) { Set(m_name, value); }
std::string SettingCommon::GetPass() { return Get(m_pass); }
void SettingCommon::SetPass(const std::string& value) { Set(m_pass, value); }
bool SettingCommon::GetHttpUseProxy() { return Get(m_http_use_proxy); }
void SettingCommon::SetHttpUseProxy(bool value) { Set(m_http_use_proxy, value); }
std::string SettingCommon::GetHttpProxyHost() { return Get(m_http_proxy_host); }
void SettingCommon::SetHttpProxyHost(const std::string& value) { Set(m_http_proxy_host, value); }
int32_t SettingCommon::GetHttpProxyPort() { return Get(m_http_proxy_port); }
void SettingCommon::SetHttpProxyPort(int32_t value) { Set(m_http_proxy_port, value); }
bool SettingCommon::GetHttpUserProxyAuth() { return Get(m_http_user_proxy_auth); }
void SettingCommon::SetHttpUserProxyAuth(bool value) { Set(m_http_user_proxy_auth, value); }
std::string SettingCommon::GetHttpProxyUser() { return Get(m_http_proxy_user); }
void SettingCommon::SetHttpProxyUser(const std::string& value) { Set(m_http_proxy_user, value); }
std::string SettingCommon::GetHttpProxyPass() { return Get(m_http_proxy_pass); }
void SettingCommon::SetHttpProxyPass(const std::string& value) { Set(m_http_proxy_pass, value); }
std::string SettingCommon::GetAppVersion() { return Get(m_app_version); }
void SettingCommon::SetAppVersion(const std::string& value) { Set(m_app_version, value); }
bool SettingCommon::GetEnableAutoUpdate() { return Get(m_enable_auto_update); }
void SettingCommon::SetEnableAutoUpdate(bool value) { Set(m_enable_auto_update, value); }
bool SettingCommon::GetHttpUseAutoProxySetup() { return Get(m_http_use_auto_proxy_setup); }
void SettingCommon::SetHttpUseAutoProxySetup(bool value) { Set(m_http_use_auto_proxy_setup, value); }
std::string SettingCommon::GetHttpAutoConfigUri() { return Get(m_http_auto_config_uri); }
void SettingCommon::SetHttpAutoConfigUri(const std::string& value) { Set(m_http_auto_config_uri, value); }
std::string SettingCommon::GetHttpProxyAddress() { return Get(m_http_proxy_address); }
void SettingCommon::SetHttpProxyAddress(const std::string& value) { Set(m_http_proxy_address, value); }
bool SettingCommon::GetHttpUseManualProxySetup() { return Get(m_http_use_manual_proxy_setup); }
void SettingCommon::SetHttpUseManualProxySetup(bool value) { Set(m_http_use_manual_proxy_setup, value); }

ProxyInfo SettingCommon::GetProxyInfo() {
    std::lock_guard guard(m_lock);
    ProxyInfo proxy;
    if (!m_http_use_proxy) {
        return proxy;
    }
    proxy.Parse(m_http_proxy_host, m_http_proxy_port == 0 ? -1 : m_http_proxy_port);
    if (m_http_user_proxy_auth) {
        proxy.user = m_http_proxy_user;
        proxy.password = m_http_proxy_pass;
    }
    return proxy;
}

} // namespace QLCOMMON
