#include "tray/StatusLook.h"

#include "tray/ITrayIcon.h"
#include "win-common/pipe/ConnectionStatus.h"

namespace QLAGENTGUI {

std::optional<StatusLook> StatusLook::For(int32_t state, int32_t errorFlag)
{
    const int grey = errorFlag != 0 ? ITrayIcon::kError : ITrayIcon::kDisconnected;
    using QLCOMMON::ConnectionStatus;
    switch (static_cast<ConnectionStatus>(state & QLCOMMON::kConnectionStateBits)) {
    case ConnectionStatus::Disconnected:
        return StatusLook{104, grey};
    case ConnectionStatus::Connecting:
        return StatusLook{errorFlag != 0 ? 116 : 105, grey};
    case ConnectionStatus::Connected:
        return StatusLook{106, ITrayIcon::kConnected};
    case ConnectionStatus::RemoteConnected:
        return StatusLook{107, ITrayIcon::kConnected};
    case ConnectionStatus::Disconnecting:
        return StatusLook{108, grey};
    default:
        return std::nullopt;
    }
}

} // namespace QLAGENTGUI
