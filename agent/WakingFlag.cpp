#include "agent/WakingFlag.h"

#include <unistd.h>

#include <cstdint>

namespace QLAGENT {

bool WakingFlag::exchange(bool value)
{
    const bool before = m_value.exchange(value);
    if (value) {
        Wake(m_wake);
    }
    return before;
}

void WakingFlag::Wake(const QLPLATFORM::UniqueFd& wake)
{
    if (wake.IsValid()) {
        const uint64_t one = 1;
        // Only a counter at its limit refuses, and that wakes the loop as well.
        [[maybe_unused]] const ssize_t written = write(wake.Get(), &one, sizeof one);
    }
}

void WakingFlag::Take(const QLPLATFORM::UniqueFd& wake)
{
    if (wake.IsValid()) {
        uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t taken = read(wake.Get(), &wakes, sizeof wakes);
    }
}

} // namespace QLAGENT
