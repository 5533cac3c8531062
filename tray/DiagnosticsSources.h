#pragma once
// Everything the diagnostics text reads about the machine, one source each.

#include <memory>
#include <string>

#include "tray/IClockSource.h"
#include "tray/ILogFolderSource.h"
#include "tray/IMemorySource.h"
#include "tray/INetworkAdapterSource.h"
#include "tray/IOsSource.h"
#include "tray/IServiceStateSource.h"
#include "tray/ISystemProxySource.h"

namespace QLAGENTGUI {

struct DiagnosticsSources {
    std::shared_ptr<const INetworkAdapterSource> adapters;
    std::shared_ptr<const ISystemProxySource> proxy;
    std::shared_ptr<const IClockSource> clock;
    std::shared_ptr<const IOsSource> os;
    std::shared_ptr<const IMemorySource> memory;
    std::shared_ptr<const IServiceStateSource> service;
    std::shared_ptr<const ILogFolderSource> logFolder;

    // The running system's sources; serviceId names the service's unit.
    static DiagnosticsSources System(const std::wstring& serviceId = {});
};

} // namespace QLAGENTGUI
