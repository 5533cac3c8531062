#include "win-common/pipe/ResponsePermission.h"

#include "win-common/error/WinErrors.h"

namespace QLCOMMON::SVC_UI_PRTCL {

bool ResponsePermission::Serialize(std::vector<uint8_t>& frame)
{
    return SerializeFixed(frame, {flags[0], flags[1], flags[2]});
}

int32_t ResponsePermission::Deserialize(const std::vector<uint8_t>& frame)
{
    std::array<int32_t, 3> values{};
    const int32_t outcome = DeserializeFixed(frame, values);
    if (outcome == S_OK && result == 0) {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            flags[i] = values[i] != 0;
        }
    }
    return outcome;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
