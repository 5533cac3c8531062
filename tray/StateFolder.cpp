#include "tray/StateFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace QLAGENTGUI {

std::optional<QLPLATFORM::PrivateTempFolder> StateFolder::Prepare()
{
    std::string base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        base = state;
    } else {
        std::string home;
        if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
            home = variable;
        } else if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
            home = entry->pw_dir;
        }
        if (home.empty()) {
            return std::nullopt;
        }
        ::mkdir((home + "/.local").c_str(), 0700);
        base = home + "/.local/state";
    }
    // The XDG folders are made as private as their contents when missing.
    ::mkdir(base.c_str(), 0700);
    QLPLATFORM::PrivateTempFolder folder(base, "tv_agent");
    if (folder.Prepare() != 0) {
        return std::nullopt;
    }
    return folder;
}

} // namespace QLAGENTGUI
