#pragma once
// The machine's network adapters: the interfaces of /sys/class/net in index
// order with their hardware addresses, and their addresses from getifaddrs.
// Linux keeps no description of an adapter: its interface name stands in.

#include <memory>

#include "platform/HostInfo.h"
#include "tray/INetworkAdapterSource.h"

namespace QLAGENTGUI {

class NetworkAdapterList : public INetworkAdapterSource {
public:
    explicit NetworkAdapterList(std::shared_ptr<const QLPLATFORM::HostInfo> host = QLPLATFORM::HostInfo::Current());
    bool ListAdapters(std::vector<NetworkAdapter>& list) const override;

private:
    std::shared_ptr<const QLPLATFORM::HostInfo> m_host;
};

} // namespace QLAGENTGUI
