#pragma once
// A QoS manager on a clock that the test sets, in whole seconds, paced by the
// settings of the process's store as the service's managers are.

#include <atomic>
#include <cstdint>

#include "agent/SettingReaders.h"
#include "win-common/relay/QosMgr.h"

namespace QLTEST {

class FakeClockQos : public QLCOMMON::QosMgr {
public:
    FakeClockQos() : QLCOMMON::QosMgr(&QLAGENT::ReadPacing) {}

    void GetTimeOfDay(int64_t out[2]) override
    {
        out[0] = seconds;
        out[1] = 0;
    }

    std::atomic<int64_t> seconds{1700000000};
};

} // namespace QLTEST
