#pragma once
#include "win-common/pipe/MsgBase.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// A message that is its header alone.
class NobodyMsgBase : public MsgBase {
public:
    bool Serialize(std::vector<uint8_t>& frame) override;
    // Bytes after the header, when the frame has any, are not looked at.
    int32_t Deserialize(const std::vector<uint8_t>& frame) override;

protected:
    explicit NobodyMsgBase(uint32_t messageType) : MsgBase(messageType) {}
};

} // namespace QLCOMMON::SVC_UI_PRTCL
