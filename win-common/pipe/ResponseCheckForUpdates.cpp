#include "win-common/pipe/ResponseCheckForUpdates.h"

#include <array>

#include "win-common/error/WinErrors.h"

namespace QLCOMMON::SVC_UI_PRTCL {

bool ResponseCheckForUpdates::Serialize(std::vector<uint8_t>& frame)
{
    return SerializeFixed(frame, {restart, outcome});
}

int32_t ResponseCheckForUpdates::Deserialize(const std::vector<uint8_t>& frame)
{
    std::array<int32_t, 2> values{};
    const int32_t answer = DeserializeFixed(frame, values);
    if (answer == S_OK && result == 0) {
        restart = values[0] != 0;
        outcome = values[1];
    }
    return answer;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
