#pragma once
#include "win-common/pipe/NobodyMsgBase.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// The outcome of an update check, broadcast to every tray program.
class ResponseCheckForUpdates : public NobodyMsgBase {
public:
    ResponseCheckForUpdates() : NobodyMsgBase(MSG_RESPONSE_CHECK_FOR_UPDATES) {}

    bool Serialize(std::vector<uint8_t>& frame) override;
    int32_t Deserialize(const std::vector<uint8_t>& frame) override;

    // An update is being installed and every tray program is to restart.
    bool restart = false;
    // 0 when the check succeeded.
    int32_t outcome = 0;
};

} // namespace QLCOMMON::SVC_UI_PRTCL
