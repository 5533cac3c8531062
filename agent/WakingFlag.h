#pragma once
// A flag that a loop acts on while it sleeps on a wake-up descriptor (an
// eventfd): raising the flag also wakes the loop, whoever raises it.

#include <atomic>

#include "platform/UniqueFd.h"

namespace QLAGENT {

class WakingFlag {
public:
    // The descriptor is the loop's and outlives the flag's use.
    explicit WakingFlag(const QLPLATFORM::UniqueFd& wake) : m_wake(wake) {}
    WakingFlag(const WakingFlag&) = delete;
    WakingFlag& operator=(const WakingFlag&) = delete;

    WakingFlag& operator=(bool value)
    {
        exchange(value);
        return *this;
    }
    operator bool() const { return load(); }
    bool load() const { return m_value.load(); }
    // The value before; a true value wakes the loop.
    bool exchange(bool value);

    // Wakes the loop that sleeps on the descriptor (nothing for an invalid one).
    static void Wake(const QLPLATFORM::UniqueFd& wake);
    // Takes the wake-ups given so far, so that the descriptor is quiet again.
    static void Take(const QLPLATFORM::UniqueFd& wake);

private:
    std::atomic<bool> m_value{false};
    const QLPLATFORM::UniqueFd& m_wake;
};

} // namespace QLAGENT
