#pragma once
// The service's settings exchange: the common table plus the service's own
// settings, one handler per process.

#include <memory>

#include "win-common/pipe/SettingHandler.h"

namespace QLAGENT {

class SettingHandlerService : public QLCOMMON::SettingHandler {
public:
    SettingHandlerService();

    // Made on the first call (thread-safe), kept until the process ends.
    static std::shared_ptr<SettingHandlerService> GetInstance();
};

} // namespace QLAGENT
