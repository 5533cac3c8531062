#include "tray/IconMgrParts.h"

#include <chrono>

#include "platform/UnitStateBus.h"
#include "tray/LogindSessionLock.h"
#include "tray/QtTrayIcon.h"
#include "tray/ServiceStateProbe.h"
#include "tray/TrayIconSet.h"

namespace QLAGENTGUI {

IconMgrParts IconMgrParts::System(const std::wstring& serviceId, const std::wstring& programFolder)
{
    IconMgrParts parts;
    parts.trayIcon = std::make_shared<QtTrayIcon>(TrayIconSet::Load(serviceId, programFolder));
    // Asked once a second on the UI thread: a short bound keeps the icon responsive.
    parts.serviceProbe = std::make_shared<ServiceStateProbe>(
        std::make_shared<QLPLATFORM::UnitStateBus>(std::chrono::milliseconds(500)), serviceId);
    parts.sessionLock = std::make_shared<LogindSessionLock>();
    return parts;
}

} // namespace QLAGENTGUI
