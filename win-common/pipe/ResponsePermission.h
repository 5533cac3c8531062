#pragma once
#include <array>

#include "win-common/pipe/MsgBase.h"

namespace QLCOMMON::SVC_UI_PRTCL {

// The service's answer to a permission query: three flags, each an int32 on the wire.
class ResponsePermission : public MsgBase {
public:
    ResponsePermission() : MsgBase(MSG_RESPONSE_PERMISSION) {}

    bool Serialize(std::vector<uint8_t>& frame) override;
    int32_t Deserialize(const std::vector<uint8_t>& frame) override;

    std::array<bool, 3> flags{};
};

} // namespace QLCOMMON::SVC_UI_PRTCL
