#pragma once
// What the icon window works with besides the service's pipes: the icon on the
// desktop, the service-state probe, the session's lock state, the clock, the
// settings and the reader of the service's posts, and the two modal steps that
// tests take over (the context menu and the settings dialogs). The program uses
// the system's parts and its one settings object.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tray/IServiceProbe.h"
#include "tray/ISessionLock.h"
#include "tray/ITrayIcon.h"
#include "tray/IVirtualChannelApi.h"
#include "tray/IWindowSystem.h"

class QAction;
class QMenu;

namespace QLCOMMON {
class NamedPipe;
class Version;
} // namespace QLCOMMON

namespace QLAGENTGUI {

class SettingHandlerGui;
class StatusManager;

struct IconMgrParts {
    // None: nothing is shown.
    std::shared_ptr<ITrayIcon> trayIcon;
    // None: the service counts as running while it serves its status pipe.
    std::shared_ptr<IServiceProbe> serviceProbe;
    // None: no unlock is seen, and the session is not a remote one.
    std::shared_ptr<ISessionLock> sessionLock;
    // The remote-session channel; none: it is never opened.
    std::shared_ptr<IVirtualChannelApi> channels;
    // The desktop's windows for the window optimiser; none: not supported.
    std::shared_ptr<IWindowSystem> windows;
    // The service's settings as last loaded, which the settings dialogs edit;
    // none: an object of the window's own.
    std::shared_ptr<SettingHandlerGui> settings;
    // The reader of the status broadcast and the state query, given the
    // window's pipes and shown in the window; none: one of the window's own.
    std::shared_ptr<StatusManager> statusReader;
    // The time in 100 ns units since 1970; none: the system clock.
    std::function<int64_t()> now100ns;
    // Shows the filled context menu and returns the action chosen (none for
    // none); none: the menu pops up at the mouse pointer.
    std::function<QAction*(QMenu&)> runMenu;
    // The "Settings..." command: the settings dialogs, modal, on the request
    // pipe; none: the Settings dialog on the settings above, owned by the
    // active window, with the state the window last showed.
    std::function<void(const std::shared_ptr<QLCOMMON::NamedPipe>& requestPipe, const QLCOMMON::Version& version)>
        openSettings;

    // The desktop's tray icon with the program's pictures (or the icon files
    // beside it, with a service id), systemd and the status socket, logind,
    // xrdp's channel library and the X display.
    static IconMgrParts System(const std::wstring& serviceId, const std::wstring& programFolder);
};

} // namespace QLAGENTGUI
