#include "agent/SettingReaders.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "agent/SettingMgr.h"
#include "agent/StoreLoginSettings.h"
#include "win-common/settings/FromStore.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENT {

using QLCOMMON::FromStore;
using QLCOMMON::SettingCommon;

std::optional<QLCOMMON::GRPCChannel::MessageSizes> ReadChannelSizes()
{
    using Sizes = QLCOMMON::GRPCChannel::MessageSizes;
    return FromStore<std::optional<Sizes>>(std::nullopt, [](const SettingCommon& store) {
        return Sizes{store.m_grpc_send_buf_size, store.m_grpc_recv_buf_size};
    });
}

int32_t ReadHttpsTimeout()
{
    return FromStore<int32_t>(10, [](const SettingCommon& store) { return store.m_https_timeout; });
}

std::optional<QLCOMMON::DataPipeLineCommon::Settings> ReadRelaySettings()
{
    using Settings = QLCOMMON::DataPipeLineCommon::Settings;
    return FromStore<std::optional<Settings>>(std::nullopt, [](const SettingCommon& store) {
        return Settings{store.m_grpc_recv_buf_size, store.m_grpc_send_buf_size, store.m_dividing_size,
                        store.m_grpc_timeout};
    });
}

QLCOMMON::QosMgr::Pacing ReadPacing()
{
    return FromStore<QLCOMMON::QosMgr::Pacing>({}, [](const SettingCommon& store) {
        QLCOMMON::QosMgr::Pacing pacing;
        pacing.recordTimeMs = store.m_qos_record_time;
        pacing.increasePercent = store.m_delay_increase_threshold;
        pacing.decreasePercent = store.m_delay_decrease_threshold;
        pacing.clearPercent = store.m_delay_clear_threshold;
        return pacing;
    });
}

// The agent's own parts.

std::optional<ProxySetting::Settings> ReadProxySettings()
{
    return FromStore<std::optional<ProxySetting::Settings>>(std::nullopt, [](const SettingCommon& store) {
        return ProxySetting::Settings{store.m_http_use_proxy,       store.m_http_use_auto_proxy_setup,
                                      store.m_http_auto_config_uri, store.m_http_use_manual_proxy_setup,
                                      store.m_http_proxy_host,      store.m_http_proxy_port,
                                      store.m_http_user_proxy_auth, store.m_http_proxy_user,
                                      store.m_http_proxy_pass};
    });
}

void KeepProxyAddress(const std::string& address)
{
    SettingCommon* store = SettingCommon::s_instance;
    if (store != nullptr) {
        store->SetHttpProxyAddress(address);
    }
}

ProxySetting::Store ProxyStore()
{
    return ProxySetting::Store{&ReadProxySettings, &KeepProxyAddress};
}

RemoteConnection::Identity ReadConnectionIdentity()
{
    return FromStore<RemoteConnection::Identity>({}, [](const SettingCommon& store) {
        return RemoteConnection::Identity{store.m_name, store.m_app_edition, store.m_app_version, store.m_app_type};
    });
}

bool ReadSslErrCancel()
{
    return FromStore<bool>(false, [](const SettingCommon& store) { return store.m_enable_ssl_err_cancel; });
}

LocalServerCheck::Settings ReadLocalServerCheck()
{
    const std::shared_ptr<SettingMgr> store = SettingMgr::GetInstance();
    std::lock_guard guard(store->m_lock);
    return LocalServerCheck::Settings{store->m_check_local_server, store->m_check_time};
}

std::optional<std::string> ReadLogFolder(const std::string& programFolder)
{
    SettingCommon* const previous = SettingCommon::s_instance;
    std::string folder;
    {
        SettingMgr store;
        store.m_program_folder = QLCOMMON::StringUtils::StringToWstring(programFolder);
        try {
            if (store.Load() == 2) {
                std::lock_guard guard(store.m_lock);
                folder = store.m_log_dir;
            }
        } catch (const std::filesystem::filesystem_error&) {
            folder.clear();
        }
    }
    SettingCommon::s_instance = previous;
    if (folder.empty() || folder.front() != '/') {
        return std::nullopt;
    }
    return folder;
}

// The login's and the base connection's readers.

Authentication::Retry ReadLoginRetry()
{
    return FromStore<Authentication::Retry, SettingMgr>({}, [](const SettingMgr& store) {
        Authentication::Retry retry;
        retry.maxReconnectCount = store.m_max_reconnect_count;
        retry.waitReconnectSec = store.m_wait_reconnect_sec;
        return retry;
    });
}

std::optional<QLCOMMON::BaseConnectionCommon::Settings> ReadBaseConnectionSettings()
{
    using Settings = QLCOMMON::BaseConnectionCommon::Settings;
    return FromStore<std::optional<Settings>>(std::nullopt, [](const SettingCommon& store) {
        return Settings{store.m_name, store.m_enable_ssl_err_cancel, store.m_keep_alive_interval};
    });
}

BaseConnection::Names ReadGatewayNames()
{
    return FromStore<BaseConnection::Names, SettingMgr>({}, [](const SettingMgr& store) {
        BaseConnection::Names names;
        if (store.m_use_display_name) {
            names.name = store.m_display_name;
        }
        names.group = store.m_group_name;
        return names;
    });
}

BaseConnection::Settings StoreBaseConnectionSettings()
{
    return {&ReadBaseConnectionSettings, &ReadGatewayNames, std::make_shared<StoreLoginSettings>()};
}

} // namespace QLAGENT
