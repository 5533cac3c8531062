#pragma once
#include <optional>

#include "platform/PrivateTempFolder.h"

namespace QLAGENTGUI {

// The tray program's folder for its log and its crash dump:
// $XDG_STATE_HOME/tv_agent (by default ~/.local/state/tv_agent), ours alone (0700).
class StateFolder {
public:
    // Prepared; none when there is no home to put it in or it is not safe.
    static std::optional<QLPLATFORM::PrivateTempFolder> Prepare();
};

} // namespace QLAGENTGUI
