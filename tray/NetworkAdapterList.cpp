/*
 * Builds the adapter list by joining two sources on the interface name: HostInfo gives the
 * interfaces and their hardware addresses, getifaddrs the IP addresses. HostInfo decides which
 * adapters appear and in what order; a name known only to getifaddrs is left out.
 */
#include "tray/NetworkAdapterList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <map>
#include <string>

#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

namespace {

// The interface's IPv4 and IPv6 addresses by interface name, in the order
// getifaddrs gives them.
std::map<std::string, std::vector<std::wstring>> AddressesByName()
{
    std::map<std::string, std::vector<std::wstring>> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return found;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, which must be skipped before its
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) {
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        const void* address = nullptr;
        if (family == AF_INET) {
            address = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        } else if (family == AF_INET6) {
            address = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        } else {
            // Other families, such as the link-layer entries Linux also reports, are not IP
            // addresses.
            continue;
        }
        if (::inet_ntop(family, address, text, sizeof text) != nullptr) {
            found[entry->ifa_name].push_back(QLCOMMON::StringUtils::StringToWstring(text));
        }
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace

NetworkAdapterList::NetworkAdapterList(std::shared_ptr<const QLPLATFORM::HostInfo> host) : m_host(std::move(host))
{
}

bool NetworkAdapterList::ListAdapters(std::vector<NetworkAdapter>& list) const
{
    std::vector<QLPLATFORM::HostInfo::NetInterface> interfaces;
    // On failure the caller's list stays as it was, since it is assigned only at the end.
    if (!m_host || !m_host->ListInterfaces(interfaces)) {
        return false;
    }
    // If getifaddrs fails the map is empty, and the adapters are still listed, just without IP
    // addresses.
    std::map<std::string, std::vector<std::wstring>> addresses = AddressesByName();
    std::vector<NetworkAdapter> adapters;
    for (QLPLATFORM::HostInfo::NetInterface& row : interfaces) {
        NetworkAdapter adapter;
        adapter.description = QLCOMMON::StringUtils::StringToWstring(row.name);
        adapter.physicalAddress = std::move(row.address);
        // An interface without IP addresses gets an empty vector, which operator[] creates.
        adapter.addresses = std::move(addresses[row.name]);
        adapters.push_back(std::move(adapter));
    }
    list = std::move(adapters);
    return true;
}

} // namespace QLAGENTGUI
