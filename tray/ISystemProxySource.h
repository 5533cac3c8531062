#pragma once
// The proxy settings of the user's desktop and of the machine, as raw values,
// for the diagnostics text and the Advanced Settings dialog's import.

#include <cstdint>
#include <optional>
#include <string>

namespace QLAGENTGUI {

// The user's proxy in the form of the Internet Options values: each one
// missing when the source does not give it.
struct InternetProxyValues {
    std::optional<uint32_t> proxyEnable;
    std::optional<std::wstring> autoConfigUrl;
    // Hosts reached without the proxy, joined by ";".
    std::optional<std::wstring> proxyOverride;
    // Either one "host:port" or entries "scheme=host:port" joined by ";".
    std::optional<std::wstring> proxyServer;
};

class ISystemProxySource {
public:
    virtual ~ISystemProxySource() = default;
    virtual InternetProxyValues UserProxy() const = 0;
    // The machine-wide default proxy; none when the machine has none.
    virtual std::optional<std::wstring> MachineProxy() const = 0;
};

} // namespace QLAGENTGUI
