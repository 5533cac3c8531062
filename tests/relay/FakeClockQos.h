#pragma once
// A QoS manager on a clock that the test sets, in whole seconds.

#include <atomic>
#include <cstdint>

#include "win-common/relay/QosMgr.h"

namespace QLTEST {

class FakeClockQos : public QLCOMMON::QosMgr {
public:
    void GetTimeOfDay(int64_t out[2]) override
    {
        out[0] = seconds;
        out[1] = 0;
    }

    std::atomic<int64_t> seconds{1700000000};
};

} // namespace QLTEST
