#include "tray/StatusLook.h"

#include "tray/ITrayIcon.h"

namespace QLAGENTGUI {

std::optional<StatusLook> StatusLook::For(int32_t state, int32_t errorFlag)
{
    const int grey = errorFlag != 0 ? ITrayIcon::kError : ITrayIcon::kDisconnected;
    switch (state & 0x7FFF) {
    case 0:
        return StatusLook{104, grey};
    case 1:
        return StatusLook{errorFlag != 0 ? 116 : 105, grey};
    case 2:
        return StatusLook{106, ITrayIcon::kConnected};
    case 3:
        return StatusLook{107, ITrayIcon::kConnected};
    case 4:
        return StatusLook{108, grey};
    default:
        return std::nullopt;
    }
}

} // namespace QLAGENTGUI
