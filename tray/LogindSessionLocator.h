#pragma once
#include <string>
#include <vector>

#include "tray/ISessionLocator.h"

namespace QLAGENTGUI {

// logind over the system bus: the first active session of class "user" whose
// type is x11 or wayland, with the environment of its leader process.
class LogindSessionLocator : public ISessionLocator {
public:
    // procRoot: where the leader's environ is read ("/proc").
    explicit LogindSessionLocator(std::string procRoot = "/proc");
    std::optional<DesktopSession> ActiveGraphicalSession() override;

    // The entries of a process's environ file (each ended by a zero byte; empty
    // ones passed over). The file is the session owner's to write.
    static std::vector<std::string> ParseEnviron(const std::string& block);

private:
    std::string m_proc_root;
};

} // namespace QLAGENTGUI
