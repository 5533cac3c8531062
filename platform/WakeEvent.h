#pragma once
// A wake-up for a loop that sleeps in a descriptor wait (an eventfd): any
// thread may wake it, and the loop takes the wake-ups once it is up, so that
// the descriptor is quiet for its next sleep.

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class WakeEvent {
public:
    // Close-on-exec and non-blocking. Without a descriptor left it stays invalid.
    WakeEvent();

    bool IsValid() const { return m_fd.IsValid(); }
    // What a descriptor wait watches for readability; -1 when invalid.
    int Descriptor() const { return m_fd.Get(); }

    // Makes the descriptor readable (nothing for an invalid one).
    void Wake() const;
    // Takes the wake-ups given so far without waiting (nothing for an invalid one).
    void Take() const;

private:
    UniqueFd m_fd;
};

} // namespace QLPLATFORM
