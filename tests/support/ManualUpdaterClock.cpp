#include "tests/support/ManualUpdaterClock.h"

#include "tests/support/Eventually.h"

namespace QLTEST {

ManualUpdaterClock::ManualUpdaterClock(int64_t now) : m_now(now)
{
}

int64_t ManualUpdaterClock::Now()
{
    m_readings.fetch_add(1);
    return m_now.load();
}

std::chrono::milliseconds ManualUpdaterClock::Tick()
{
    return std::chrono::milliseconds(2);
}

void ManualUpdaterClock::Set(int64_t now)
{
    m_now.store(now);
}

bool ManualUpdaterClock::WaitForReadings(uint64_t count) const
{
    const uint64_t target = m_readings.load() + count;
    return Eventually([this, target] { return m_readings.load() >= target; });
}

} // namespace QLTEST
