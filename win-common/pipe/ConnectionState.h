#pragma once
#include <string>

#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/pipe/MsgBase.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// The service's connection state, with the text to show (UTF-16LE on the wire).
class ConnectionState : public MsgBase {
public:
    ConnectionState() : MsgBase(MSG_CONNECTION_STATE) {}

    bool Serialize(std::vector<uint8_t>& frame) override;
    int32_t Deserialize(const std::vector<uint8_t>& frame) override;

    // A ConnectionStatus's wire value, or any other number a peer sends.
    int32_t status = ToWire(ConnectionStatus::None);
    int32_t errorFlag = 0;
    int32_t refNumber = 0;
    int32_t oldPasswordPeriod = 0;
    int32_t passwordChangedAt = 0;
    std::wstring text;

    static constexpr uint32_t kBodyOffset = 16;
    static constexpr uint32_t kTextOffset = 40;
};

} // namespace QLCOMMON::SVC_UI_PRTCL
