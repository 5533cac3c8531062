#include "tray/DiagnosticsSources.h"

#include <chrono>

#include "platform/UnitStateBus.h"
#include "tray/EnvironmentProxySource.h"
#include "tray/LocalClock.h"
#include "tray/MemInfoSource.h"
#include "tray/NetworkAdapterList.h"
#include "tray/OsReleaseSource.h"
#include "tray/StateLogFolder.h"
#include "tray/SystemdServiceState.h"

namespace QLAGENTGUI {

DiagnosticsSources DiagnosticsSources::System(const std::wstring& serviceId)
{
    DiagnosticsSources sources;
    sources.adapters = std::make_shared<NetworkAdapterList>();
    sources.proxy = std::make_shared<EnvironmentProxySource>();
    sources.clock = std::make_shared<LocalClock>();
    sources.os = std::make_shared<OsReleaseSource>();
    sources.memory = std::make_shared<MemInfoSource>();
    // The click waits for the answer: a short bound keeps the dialog responsive.
    sources.service = std::make_shared<SystemdServiceState>(
        std::make_shared<QLPLATFORM::UnitStateBus>(std::chrono::seconds(2)), serviceId);
    sources.logFolder = std::make_shared<StateLogFolder>();
    return sources;
}

} // namespace QLAGENTGUI
