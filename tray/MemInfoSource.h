#pragma once
// The machine's memory from <proc>/meminfo: MemTotal and MemAvailable.

#include <string>

#include "tray/IMemorySource.h"

namespace QLAGENTGUI {

class MemInfoSource : public IMemorySource {
public:
    explicit MemInfoSource(std::string procRoot = "/proc");
    bool Memory(uint64_t& total, uint64_t& available) const override;

private:
    std::string m_proc_root;
};

} // namespace QLAGENTGUI
