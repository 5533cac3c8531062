#include "tray/MemInfoSource.h"

#include <fstream>
#include <limits>
#include <sstream>

namespace QLAGENTGUI {

MemInfoSource::MemInfoSource(std::string procRoot) : m_proc_root(std::move(procRoot))
{
}

bool MemInfoSource::Memory(uint64_t& total, uint64_t& available) const
{
    std::ifstream file(m_proc_root + "/meminfo");
    std::string line;
    bool haveTotal = false;
    bool haveAvailable = false;
    uint64_t totalKiB = 0;
    uint64_t availableKiB = 0;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        uint64_t value = 0;
        std::string unit;
        if (!(fields >> name >> value >> unit) || unit != "kB" || value > std::numeric_limits<uint64_t>::max() / 1024) {
            continue;
        }
        if (name == "MemTotal:") {
            totalKiB = value;
            haveTotal = true;
        } else if (name == "MemAvailable:") {
            availableKiB = value;
            haveAvailable = true;
        }
    }
    if (!haveTotal || !haveAvailable) {
        return false;
    }
    total = totalKiB * 1024;
    available = availableKiB * 1024;
    return true;
}

} // namespace QLAGENTGUI
