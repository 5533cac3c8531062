#include "agent/WakingFlag.h"

namespace QLAGENT {

bool WakingFlag::exchange(bool value)
{
    const bool before = m_value.exchange(value);
    if (value) {
        m_wake.Wake();
    }
    return before;
}

} // namespace QLAGENT
