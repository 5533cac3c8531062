#include "tests/support/UpdateResults.h"

#include <chrono>

namespace QLTEST {

QLAGENT::IClientUpdater::ResultCallback UpdateResults::Callback()
{
    return [this](uint32_t result, const QLCOMMON::ClientUpdateInfoItem& item) {
        {
            std::lock_guard guard(m_lock);
            m_outcomes.emplace_back(result, item);
        }
        m_arrived.notify_all();
        return result;
    };
}

std::vector<UpdateResults::Outcome> UpdateResults::Outcomes() const
{
    std::lock_guard guard(m_lock);
    return m_outcomes;
}

bool UpdateResults::WaitFor(std::size_t count) const
{
    std::unique_lock guard(m_lock);
    return m_arrived.wait_for(guard, std::chrono::seconds(30), [this, count] { return m_outcomes.size() >= count; });
}

} // namespace QLTEST
