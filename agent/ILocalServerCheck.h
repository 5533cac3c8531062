#pragma once
// The start-up check of the PC's own Remote Desktop server. It only reads and
// logs; while the server is not yet running and listening it waits, which a
// stop request ends early.

#include <cstdint>
#include <stop_token>

namespace QLAGENT {

class ILocalServerCheck {
public:
    virtual ~ILocalServerCheck() = default;

    // The check's result code (0 when the server runs and listens).
    virtual int32_t CheckLocalServer(std::stop_token stop) = 0;
};

} // namespace QLAGENT
