#pragma once
#include <cstdint>

namespace QLAGENTGUI {

// The machine's memory, for the diagnostics text.
class IMemorySource {
public:
    virtual ~IMemorySource() = default;
    // Bytes; false when they cannot be read.
    virtual bool Memory(uint64_t& total, uint64_t& available) const = 0;
};

} // namespace QLAGENTGUI
