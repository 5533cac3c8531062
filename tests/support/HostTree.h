#pragma once
// A fixture tree with the /etc, /proc and /sys files the host facts are read
// from, in a fresh temp folder: tests describe a machine and point a
// QLPLATFORM::HostInfo (or an xrdp reader) at it.

#include <string>

#include "platform/HostInfo.h"
#include "tests/support/TempDir.h"

namespace QLTEST {

class HostTree {
public:
    struct Interface {
        std::string name;
        int index = 0;
        int link = 0;        // iflink; 0 means the interface's own index
        int type = 1;        // ARPHRD_ETHER
        std::string address; // as sysfs writes it, "0a:1b:2c:3d:4e:5f"
        bool device = true;  // has a "device" link
        bool tunTap = false; // has "tun_flags"
    };

    HostTree();

    QLPLATFORM::HostInfo::Roots Roots() const;
    std::string Etc() const { return Roots().etc; }

    // Writes a file below the tree's root ("etc/os-release"), making its folders.
    void Write(const std::string& relative, const std::string& content) const;
    void SetKernel(const std::string& release, const std::string& machine) const;
    void AddInterface(const Interface& row) const;

private:
    TempDir m_dir;
};

} // namespace QLTEST
