#include "tests/support/HostTree.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace QLTEST {

HostTree::HostTree()
{
    for (const char* folder : {"etc", "proc/sys/kernel", "sys/class/net", "sys/devices/pci0000:00"}) {
        std::filesystem::create_directories(m_dir.Path() / folder);
    }
}

QLPLATFORM::HostInfo::Roots HostTree::Roots() const
{
    return {(m_dir.Path() / "etc").string(), (m_dir.Path() / "proc").string(), (m_dir.Path() / "sys").string()};
}

void HostTree::Write(const std::string& relative, const std::string& content) const
{
    const std::filesystem::path path = m_dir.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void HostTree::SetKernel(const std::string& release, const std::string& machine) const
{
    Write("proc/sys/kernel/osrelease", release + "\n");
    Write("proc/sys/kernel/arch", machine + "\n");
}

void HostTree::AddInterface(const Interface& row) const
{
    const std::string folder = "sys/class/net/" + row.name + "/";
    Write(folder + "ifindex", std::to_string(row.index) + "\n");
    Write(folder + "iflink", std::to_string(row.link != 0 ? row.link : row.index) + "\n");
    Write(folder + "type", std::to_string(row.type) + "\n");
    Write(folder + "address", row.address + "\n");
    if (row.device) {
        const std::filesystem::path device = m_dir.Path() / "sys/devices/pci0000:00" / row.name;
        std::filesystem::create_directories(device);
        std::filesystem::create_directory_symlink(device, m_dir.Path() / folder / "device");
    }
    if (row.tunTap) {
        Write(folder + "tun_flags", "0x1002\n");
    }
}

} // namespace QLTEST
