#include "win-common/login/ProcessMessageSources.h"

#include <mutex>
#include <string>

#include "win-common/login/AuthenticationCommon.h"
#include "win-common/net/ProxyInfo.h"
#include "win-common/settings/FromStore.h"
#include "win-common/settings/SettingCommon.h"

namespace QLCOMMON {

namespace {

uint32_t StoreLanguageIndex()
{
    return FromStore<uint32_t>(0, [](const SettingCommon& store) { return store.m_language_index; });
}

std::string CoreApiUri(SettingCommon& store)
{
    std::lock_guard guard(store.m_lock);
    return store.m_ql_core_api_uri;
}

std::optional<UrlInfo> NamedAddress(int32_t kind)
{
    SettingCommon* store = SettingCommon::s_instance;
    if (store == nullptr) {
        return std::nullopt;
    }
    switch (kind) {
    case MESSAGE_KIND_LOGIN_SERVER:
        return UrlInfo(CoreApiUri(*store), -1);
    case MESSAGE_KIND_GATEWAY:
        // Copied under the login object's lock, parsed after it is released.
        return UrlInfo(AuthenticationCommon::GetInstanceGatewayUri(), -1);
    case MESSAGE_KIND_PROXY: {
        const std::string scriptProxy = store->GetHttpProxyAddress();
        if (!scriptProxy.empty()) {
            return UrlInfo(scriptProxy, -1);
        }
        return store->GetProxyInfo();
    }
    default:
        return UrlInfo();
    }
}

} // namespace

ErrorMessage::Sources ProcessMessageSources()
{
    return {&StoreLanguageIndex, &NamedAddress};
}

} // namespace QLCOMMON
