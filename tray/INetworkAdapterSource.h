#pragma once
// The network adapters of the machine with their addresses, for the
// diagnostics text.

#include <cstdint>
#include <string>
#include <vector>

namespace QLAGENTGUI {

struct NetworkAdapter {
    std::wstring description;
    std::vector<uint8_t> physicalAddress; // empty when the adapter has none
    std::vector<std::wstring> addresses;  // IPv4 and IPv6 unicast addresses, as text
};

class INetworkAdapterSource {
public:
    virtual ~INetworkAdapterSource() = default;
    // The adapters in the system's order; false when the list cannot be read.
    virtual bool ListAdapters(std::vector<NetworkAdapter>& list) const = 0;
};

} // namespace QLAGENTGUI
