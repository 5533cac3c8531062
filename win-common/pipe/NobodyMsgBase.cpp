#include "win-common/pipe/NobodyMsgBase.h"

#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLCOMMON::SVC_UI_PRTCL {

bool NobodyMsgBase::Serialize(std::vector<uint8_t>& frame)
{
    size = kSize;
    return WriteHeader(frame, size, type, version, result);
}

int32_t NobodyMsgBase::Deserialize(const std::vector<uint8_t>& frame)
{
    return TakeHeader(frame);
}

} // namespace QLCOMMON::SVC_UI_PRTCL
