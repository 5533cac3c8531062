#pragma once
// What the machine says about itself: the distribution's os-release fields, the
// kernel's release and machine names, the host name, and the network interface
// table of sysfs.
// The /etc, /proc and /sys folders are constructor arguments so that tests can
// read fixture trees; the programs use the process-wide instance.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QLPLATFORM {

class HostInfo {
public:
    struct Roots {
        std::string etc = "/etc";
        std::string proc = "/proc";
        std::string sys = "/sys";
    };

    // One row of /sys/class/net.
    struct NetInterface {
        std::string name;
        int index = 0;                // ifindex
        int link = 0;                 // iflink: another interface's index for a stacked one
        int type = -1;                // ARPHRD_* number
        std::vector<uint8_t> address; // hardware address, empty when unreadable
        bool hasDevice = false;       // backed by a bus device (it has a "device" link)
        bool isTunTap = false;        // a tun/tap interface of a VPN or emulator
    };

    static constexpr int ARPHRD_ETHER = 1; // Ethernet, and Wi-Fi and WWAN that look like it

    HostInfo(); // the running system's folders
    explicit HostInfo(Roots roots);

    // The KEY=VALUE fields of <etc>/os-release, quotes and escapes removed.
    // False when the file cannot be read.
    bool ReadOsRelease(std::map<std::string, std::string>& fields) const;

    // uname's release and machine (for example "6.1.0-18-amd64", "x86_64"), read
    // from <proc>/sys/kernel; a kernel without those files is asked directly.
    std::string KernelRelease() const;
    std::string Machine() const;

    // The machine's host name (gethostname); empty when it cannot be read.
    static std::string HostName();

    // The interfaces in ifindex order. False when the table cannot be read; the
    // list is replaced only on success.
    bool ListInterfaces(std::vector<NetInterface>& list) const;

    static std::shared_ptr<const HostInfo> Current();
    // Replaces the instance the programs ask; only during start-up (and in tests).
    static void SetCurrent(std::shared_ptr<const HostInfo> info);

private:
    std::string KernelValue(const char* file, bool machine) const;
    NetInterface ReadInterface(const std::string& folder, const std::string& name) const;

    Roots m_roots;
};

} // namespace QLPLATFORM
