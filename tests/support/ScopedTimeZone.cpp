#include "tests/support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace QLTEST {

ScopedTimeZone::ScopedTimeZone(const char* tz)
{
    if (const char* old = std::getenv("TZ")) {
        m_old = old;
    }
    setenv("TZ", tz, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_old) {
        setenv("TZ", m_old->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

} // namespace QLTEST
