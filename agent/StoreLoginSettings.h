#pragma once
// The login's settings as the process's settings store holds them: each call
// reads the store (SettingCommon::s_instance) as it is then, under its lock,
// and gives the defaults while no store exists. The start-up hands one to the
// login and to its base connection.

#include <cstdint>
#include <string>

#include "win-common/login/ILoginSettings.h"

namespace QLAGENT {

class StoreLoginSettings : public QLCOMMON::ILoginSettings {
public:
    bool Exists() override;
    std::string Name() override;
    std::string Password() override;
    void SetPassword(const std::string& password) override;
    std::string CoreApiUri() override;
    std::string GatewayUri() override;
    std::wstring LanguageCode() override;
    uint32_t LanguageIndex() override;
    bool EnableSslErrCancel() override;
    Application ReadApplication() override;
    bool Save() override;
};

} // namespace QLAGENT
