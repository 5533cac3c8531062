#pragma once
// The icon's context menu: its commands and which of them may be chosen. The
// menu is built anew on every right click, so that it always shows what the
// service allows at that moment.

#include <array>
#include <cstdint>
#include <optional>

#include "win-common/pipe/ConnectionStatus.h"

class QMenu;

namespace QLAGENTGUI {

class TrayMenu {
public:
    // Command ids, in the menu's order.
    static constexpr int kConnect = 32775;
    static constexpr int kDisconnect = 32776;
    static constexpr int kSettings = 32777;
    static constexpr int kCheckForUpdates = 32784;
    static constexpr int kShowErrorMessage = 32781;
    static constexpr std::array<int, 5> kCommands = {kConnect, kDisconnect, kSettings, kCheckForUpdates,
                                                     kShowErrorMessage};

    // What the menu depends on.
    struct Facts {
        // The service runs and the request pipe is open: without both nothing
        // may be chosen.
        bool serviceReachable = false;
        // The service's three permission flags; none when the query failed.
        std::optional<std::array<bool, 3>> permission;
        // The last connection state (-1 when none came) and its error flag.
        int32_t state = QLCOMMON::ToWire(QLCOMMON::ConnectionStatus::Disconnected);
        int32_t errorFlag = 0;
        bool hasErrorText = false;
    };

    // Enabled or not, for each command of kCommands in order.
    static std::array<bool, 5> Enabled(const Facts& facts);

    // Fills the menu with the commands in the program's language: separators
    // after "Disconnect" and after "Check for updates...", each action's data
    // its command id.
    static void Fill(QMenu& menu, const std::array<bool, 5>& enabled);
};

} // namespace QLAGENTGUI
