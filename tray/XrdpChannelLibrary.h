#pragma once
// Opens the session's static virtual channels through xrdp's channel library,
// loaded on the first open: from the loader's path, then from xrdp's own
// library folder, where Debian's xrdp keeps it. Without the library no
// channel opens, which is logged once.

#include <memory>
#include <string>
#include <vector>

#include "tray/IVirtualChannelApi.h"
#include "tray/XrdpApi.h"

namespace QLAGENTGUI {

class XrdpChannelLibrary : public IVirtualChannelApi {
public:
    // The places the library is looked for, in order.
    static std::vector<std::string> DefaultPaths();

    explicit XrdpChannelLibrary(std::vector<std::string> paths = DefaultPaths());

    std::unique_ptr<IVirtualChannel> Open(const std::string& name, int* error) override;

private:
    std::vector<std::string> m_paths;
    std::shared_ptr<const XrdpApi> m_api;
    // The load failed once; it is not tried again.
    bool m_missing = false;
};

} // namespace QLAGENTGUI
