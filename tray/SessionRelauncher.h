#pragma once
// "/user": an installer running as root starts the tray program, which starts
// itself again as the user of the active graphical session, in that session's
// environment, and ends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/ISessionLocator.h"
#include "tray/IUserLauncher.h"

namespace QLAGENTGUI {

class SessionRelauncher {
public:
    // isRoot: whether this process may act for another user.
    SessionRelauncher(std::shared_ptr<ISessionLocator> locator, std::shared_ptr<IUserLauncher> launcher,
                      std::function<bool()> isRoot);

    // The relauncher of the running system: logind's sessions, a real start.
    static std::shared_ptr<SessionRelauncher> System();

    // 0 when the program was started in the session; 1 when this process is not
    // root (nothing started); an errno value when no session is active (ENOENT)
    // or the start failed.
    int Relaunch(const std::wstring& program, const std::wstring& serviceId);

    // The new program's arguments: its path, and "/service_id" with the id when
    // one is set. The log level is not passed on.
    static std::vector<std::string> Arguments(const std::string& program, const std::string& serviceId);
    // The session's variables that a desktop program needs, nothing else.
    static std::vector<std::string> Environment(const std::vector<std::string>& sessionEnvironment);

private:
    std::shared_ptr<ISessionLocator> m_locator;
    std::shared_ptr<IUserLauncher> m_launcher;
    std::function<bool()> m_is_root;
};

} // namespace QLAGENTGUI
