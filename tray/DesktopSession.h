#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace QLAGENTGUI {

// The active graphical session of a user: who owns it and the environment of
// its leader process ("NAME=value" entries).
struct DesktopSession {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string user;
    std::vector<std::string> environment;
};

} // namespace QLAGENTGUI
