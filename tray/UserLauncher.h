#pragma once
#include "tray/IUserLauncher.h"

namespace QLAGENTGUI {

// Starts the program in a child that takes on the session owner's groups, group
// and user (each step checked; the child ends before the program runs when one
// fails), leaves our session and executes the program with exactly the given
// arguments and environment.
class UserLauncher : public IUserLauncher {
public:
    int Launch(const DesktopSession& session, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) override;
};

} // namespace QLAGENTGUI
