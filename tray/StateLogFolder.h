#pragma once
// The tray program's log folder ($XDG_STATE_HOME/tv_agent).

#include "tray/ILogFolderSource.h"

namespace QLAGENTGUI {

class StateLogFolder : public ILogFolderSource {
public:
    std::wstring LogFolder() const override;
};

} // namespace QLAGENTGUI
