#include "agent/UpdaterClock.h"

namespace QLCOMMON {

int64_t UpdaterClock::Now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::chrono::milliseconds UpdaterClock::Tick()
{
    return std::chrono::seconds(1);
}

} // namespace QLCOMMON
