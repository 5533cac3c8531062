#include "platform/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace QLPLATFORM {

WakeEvent::WakeEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

void WakeEvent::Wake() const
{
    if (m_fd.IsValid()) {
        const uint64_t one = 1;
        // Only a counter at its limit refuses, and that wakes the loop as well.
        [[maybe_unused]] const ssize_t written = write(m_fd.Get(), &one, sizeof one);
    }
}

void WakeEvent::Take() const
{
    if (m_fd.IsValid()) {
        uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t taken = read(m_fd.Get(), &wakes, sizeof wakes);
    }
}

} // namespace QLPLATFORM
