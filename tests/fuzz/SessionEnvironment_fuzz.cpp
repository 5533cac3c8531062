// Feeds arbitrary bytes as the environ file of a desktop session's leader: what
// the "/user" start passes on is whole entries of it, each a variable a desktop
// program needs, and nothing else.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tray/LogindSessionLocator.h"
#include "tray/SessionRelauncher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string block(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = QLAGENTGUI::LogindSessionLocator::ParseEnviron(block);
    for (const std::string& entry : QLAGENTGUI::SessionRelauncher::Environment(entries)) {
        const std::size_t equals = entry.find('=');
        if (entry.find('\0') != std::string::npos || equals == std::string::npos || equals == 0 ||
            block.find(entry) == std::string::npos) {
            std::abort();
        }
        const std::string name = entry.substr(0, equals);
        if (name.rfind("LC_", 0) != 0 && name != "DISPLAY" && name != "XAUTHORITY" && name != "WAYLAND_DISPLAY" &&
            name != "XDG_RUNTIME_DIR" && name != "DBUS_SESSION_BUS_ADDRESS" && name != "LANG" && name != "HOME" &&
            name != "USER" && name != "LOGNAME" && name != "PATH" && name != "XRDP_SESSION" &&
            name != "XRDP_SOCKET_PATH") {
            std::abort();
        }
    }
    return 0;
}
