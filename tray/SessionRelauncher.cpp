#include "tray/SessionRelauncher.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "tray/LogindSessionLocator.h"
#include "tray/UserLauncher.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

namespace {

// What a desktop program needs to reach its display, its session bus and its
// language; LC_* besides.
constexpr std::array<std::string_view, 12> kPassedOn{
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "LANG", "HOME", "USER",
    "LOGNAME", "PATH",       "XRDP_SESSION",    "XRDP_SOCKET_PATH"};

bool PassedOn(std::string_view name)
{
    return name.starts_with("LC_") || std::find(kPassedOn.begin(), kPassedOn.end(), name) != kPassedOn.end();
}

} // namespace

SessionRelauncher::SessionRelauncher(std::shared_ptr<ISessionLocator> locator, std::shared_ptr<IUserLauncher> launcher,
                                     std::function<bool()> isRoot)
    : m_locator(std::move(locator)), m_launcher(std::move(launcher)), m_is_root(std::move(isRoot))
{
}

std::shared_ptr<SessionRelauncher> SessionRelauncher::System()
{
    return std::make_shared<SessionRelauncher>(std::make_shared<LogindSessionLocator>(),
                                               std::make_shared<UserLauncher>(), [] { return ::geteuid() == 0; });
}

std::vector<std::string> SessionRelauncher::Arguments(const std::string& program, const std::string& serviceId)
{
    std::vector<std::string> arguments{program};
    if (!serviceId.empty()) {
        arguments.emplace_back("/service_id");
        arguments.push_back(serviceId);
    }
    return arguments;
}

std::vector<std::string> SessionRelauncher::Environment(const std::vector<std::string>& sessionEnvironment)
{
    std::vector<std::string> passed;
    for (const std::string& entry : sessionEnvironment) {
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0 && PassedOn(std::string_view(entry).substr(0, equals))) {
            passed.push_back(entry);
        }
    }
    return passed;
}

int SessionRelauncher::Relaunch(const std::wstring& program, const std::wstring& serviceId)
{
    if (!m_is_root()) {
        return 1;
    }
    const std::optional<DesktopSession> session = m_locator->ActiveGraphicalSession();
    if (!session) {
        return ENOENT;
    }
    try {
        return m_launcher->Launch(*session,
                                  Arguments(QLCOMMON::StringUtils::WstringToString(program),
                                            QLCOMMON::StringUtils::WstringToString(serviceId)),
                                  Environment(session->environment));
    } catch (const std::exception&) {
        return EINVAL;
    }
}

} // namespace QLAGENTGUI
