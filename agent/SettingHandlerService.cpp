#include "agent/SettingHandlerService.h"

#include "agent/SettingMgr.h"

namespace QLAGENT {

SettingHandlerService::SettingHandlerService()
{
    RegisterStoreItems<SettingMgr>();
}

std::shared_ptr<SettingHandlerService> SettingHandlerService::GetInstance()
{
    static const std::shared_ptr<SettingHandlerService> s_handler = std::make_shared<SettingHandlerService>();
    return s_handler;
}

} // namespace QLAGENT
