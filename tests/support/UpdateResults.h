#pragma once
// Records the outcomes that an updater hands to its result callback, for a
// test that waits for them from another thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "agent/IClientUpdater.h"
#include "win-common/util/ClientUpdateInfoItem.h"

namespace QLTEST {

class UpdateResults {
public:
    using Outcome = std::pair<uint32_t, QLCOMMON::ClientUpdateInfoItem>;

    // A callback that records each outcome and returns its result.
    QLAGENT::IClientUpdater::ResultCallback Callback();
    std::vector<Outcome> Outcomes() const;
    // Waits until at least count outcomes arrived; false after a long bound.
    bool WaitFor(std::size_t count) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_arrived;
    std::vector<Outcome> m_outcomes;
};

} // namespace QLTEST
