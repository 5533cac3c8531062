#pragma once
// How a connection state of the service looks in the notification area: the
// tooltip's text (an id of the string table) and the icon's picture.

#include <cstdint>
#include <optional>

namespace QLAGENTGUI {

struct StatusLook {
    int tooltipId = 0;
    int icon = 0;

    // By the low 15 bits of the state (bit 0x8000 marks a failure, which the
    // balloon shows); none for a state the tray does not know.
    static std::optional<StatusLook> For(int32_t state, int32_t errorFlag);
};

} // namespace QLAGENTGUI
