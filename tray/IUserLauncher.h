#pragma once
#include <string>
#include <vector>

#include "tray/DesktopSession.h"

namespace QLAGENTGUI {

// Starts a program as the owner of a session.
class IUserLauncher {
public:
    virtual ~IUserLauncher() = default;
    // 0 when the program was started, else an errno value.
    virtual int Launch(const DesktopSession& session, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) = 0;
};

} // namespace QLAGENTGUI
