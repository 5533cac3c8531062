#include "tray/IconMgrParts.h"

#include <chrono>

#include "platform/UnitStateBus.h"
#include "tray/LogindSessionLock.h"
#include "tray/QtTrayIcon.h"
#include "tray/ServiceStateProbe.h"
#include "tray/TrayIconSet.h"
#include "tray/XcbWindowSystem.h"
#include "tray/XrdpChannelLibrary.h"

namespace QLAGENTGUI {

IconMgrParts IconMgrParts::System(const std::wstring& serviceId, const std::wstring& programFolder)
{
    IconMgrParts parts;
    parts.trayIcon = std::make_shared<QtTrayIcon>(TrayIconSet::Load(serviceId, programFolder));
    // Asked once a second on the UI thread: a short bound keeps the icon responsive.
    parts.serviceProbe = std::make_shared<ServiceStateProbe>(
        std::make_shared<QLPLATFORM::UnitStateBus>(std::chrono::milliseconds(500)), serviceId);
    parts.sessionLock = std::make_shared<LogindSessionLock>();
    parts.channels = std::make_shared<XrdpChannelLibrary>();
    parts.windows = std::make_shared<XcbWindowSystem>(XcbWindowSystem::SessionDisplay());
    return parts;
}

} // namespace QLAGENTGUI
