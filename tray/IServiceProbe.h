#pragma once

#include <cstdint>

namespace QLAGENTGUI {

// Whether the agent's service runs, asked once a second by the icon window.
class IServiceProbe {
public:
    // The state of a running service; any other value counts as not running.
    static constexpr int32_t kRunning = 4;
    static constexpr int32_t kStopped = 1;

    virtual ~IServiceProbe() = default;
    virtual int32_t QueryServiceState() = 0;
};

} // namespace QLAGENTGUI
