#include "agent/SettingHandlerService.h"

#include "agent/SettingMgr.h"

namespace QLAGENT {

using QLCOMMON::SettingCommon;

SettingHandlerService::SettingHandlerService()
{
    Register("AutoLogin", &SettingMgr::GetAutoLogin, &SettingMgr::SetAutoLogin);
    Register("UseDisplayName", &SettingMgr::GetUseDisplayName, &SettingMgr::SetUseDisplayName);
    Register("DisplayName", &SettingMgr::GetDisplayName, &SettingMgr::SetDisplayName);
    Register("GroupName", &SettingMgr::GetGroupName, &SettingMgr::SetGroupName);
    Register("HttpUseAutoProxySetup", &SettingCommon::GetHttpUseAutoProxySetup,
             &SettingCommon::SetHttpUseAutoProxySetup);
    Register("HttpAutoConfigUri", &SettingCommon::GetHttpAutoConfigUri, &SettingCommon::SetHttpAutoConfigUri);
    Register("HttpProxyAddress", &SettingCommon::GetHttpProxyAddress, &SettingCommon::SetHttpProxyAddress);
    Register("HttpUseManualProxySetup", &SettingCommon::GetHttpUseManualProxySetup,
             &SettingCommon::SetHttpUseManualProxySetup);
}

std::shared_ptr<SettingHandlerService> SettingHandlerService::GetInstance()
{
    static const std::shared_ptr<SettingHandlerService> s_handler = std::make_shared<SettingHandlerService>();
    return s_handler;
}

} // namespace QLAGENT
