#include "agent/StoreLoginSettings.h"

#include "win-common/settings/FromStore.h"
#include "win-common/settings/SettingCommon.h"

namespace QLAGENT {

using QLCOMMON::SettingCommon;

namespace {

// One member of the store under its lock; the member's type's default without a store.
template <typename T>
T Read(T SettingCommon::*member)
{
    return QLCOMMON::FromStore<T>(T(), [member](const SettingCommon& store) { return store.*member; });
}

} // namespace

bool StoreLoginSettings::Exists()
{
    return SettingCommon::s_instance != nullptr;
}

std::string StoreLoginSettings::Name()
{
    SettingCommon* store = SettingCommon::s_instance;
    return store != nullptr ? store->GetName() : std::string();
}

std::string StoreLoginSettings::Password()
{
    SettingCommon* store = SettingCommon::s_instance;
    return store != nullptr ? store->GetPass() : std::string();
}

void StoreLoginSettings::SetPassword(const std::string& password)
{
    if (SettingCommon* store = SettingCommon::s_instance) {
        store->SetPass(password);
    }
}

std::string StoreLoginSettings::CoreApiUri()
{
    return Read(&SettingCommon::m_ql_core_api_uri);
}

std::string StoreLoginSettings::GatewayUri()
{
    return Read(&SettingCommon::m_ql_gateway_uri);
}

std::wstring StoreLoginSettings::LanguageCode()
{
    return Read(&SettingCommon::m_language_code);
}

uint32_t StoreLoginSettings::LanguageIndex()
{
    return Read(&SettingCommon::m_language_index);
}

bool StoreLoginSettings::EnableSslErrCancel()
{
    return Read(&SettingCommon::m_enable_ssl_err_cancel);
}

QLCOMMON::ILoginSettings::Application StoreLoginSettings::ReadApplication()
{
    using Application = QLCOMMON::ILoginSettings::Application;
    return QLCOMMON::FromStore<Application>({}, [](const SettingCommon& store) {
        return Application{store.m_app_edition, store.m_app_version, store.m_app_type};
    });
}

bool StoreLoginSettings::Save()
{
    SettingCommon* store = SettingCommon::s_instance;
    return store != nullptr && store->Save();
}

} // namespace QLAGENT
