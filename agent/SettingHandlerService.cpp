#include "agent/SettingHandlerService.h"

#include "agent/SettingMgr.h"

namespace QLAGENT {

SettingHandlerService::SettingHandlerService()
{
    RegisterStoreItems<SettingMgr>();
}

} // namespace QLAGENT
