#pragma once
#include <optional>

#include "tray/DesktopSession.h"

namespace QLAGENTGUI {

// Finds the session the user sits at.
class ISessionLocator {
public:
    virtual ~ISessionLocator() = default;
    // None when no graphical session is active.
    virtual std::optional<DesktopSession> ActiveGraphicalSession() = 0;
};

} // namespace QLAGENTGUI
