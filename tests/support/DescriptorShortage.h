#pragma once
#include <cstddef>
#include <vector>

#include "platform/UniqueFd.h"

namespace QLTEST {

// Leaves the process exactly `spare` free descriptors for the life of the
// object: the soft RLIMIT_NOFILE is lowered to just above the highest
// descriptor in use and the free numbers below it are taken; both are given
// back when the object goes. Descriptors already open keep working.
class DescriptorShortage {
public:
    explicit DescriptorShortage(std::size_t spare = 0);
    ~DescriptorShortage();
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // Gives one more descriptor back (closes one of those taken).
    void Free();

private:
    unsigned long m_softLimit = 0;
    std::vector<QLPLATFORM::UniqueFd> m_taken;
};

} // namespace QLTEST
