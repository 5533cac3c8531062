#include "tray/PasswordAge.h"

#include <algorithm>

namespace QLAGENTGUI {

namespace {
constexpr int64_t kSecond = 10000000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;
} // namespace

PasswordAge PasswordAge::Of(int32_t period, uint32_t changedAt, int64_t now100ns)
{
    PasswordAge age;
    if (period == 0) {
        return age;
    }
    // A period from the service is any 32-bit value: days in 100 ns units
    // overflow 64 bits from about 10.6 million days on.
    const int64_t days = std::clamp<int64_t>(period, -kLongestPeriodDays, kLongestPeriodDays);
    const int64_t expiry = static_cast<int64_t>(changedAt) * kSecond + days * kDay;
    // now100ns is the system clock's; it stays far from the ends of 64 bits.
    const int64_t remaining = expiry - now100ns;
    if (remaining <= 0) {
        age.balloon = 172;
        return age;
    }
    age.balloon = 162;
    age.days = remaining / kDay;
    age.hours = remaining % kDay / kHour;
    age.minutes = remaining % kHour / kMinute;
    return age;
}

} // namespace QLAGENTGUI
