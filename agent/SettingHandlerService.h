#pragma once
// The service's settings exchange: the common table plus the service's own
// settings.

#include "win-common/pipe/SettingHandler.h"

namespace QLAGENT {

class SettingHandlerService : public QLCOMMON::SettingHandler {
public:
    SettingHandlerService();
};

} // namespace QLAGENT
