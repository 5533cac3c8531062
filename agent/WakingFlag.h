#pragma once
// A flag that a loop acts on while it sleeps on a wake-up event: raising the
// flag also wakes the loop, whoever raises it.

#include <atomic>

#include "platform/WakeEvent.h"

namespace QLAGENT {

class WakingFlag {
public:
    // The event is the loop's and outlives the flag's use.
    explicit WakingFlag(const QLPLATFORM::WakeEvent& wake) : m_wake(wake) {}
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

private:
    std::atomic<bool> m_value{false};
    const QLPLATFORM::WakeEvent& m_wake;
};

} // namespace QLAGENT
