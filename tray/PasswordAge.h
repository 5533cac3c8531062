#pragma once
// What the user is told about the old password the agent logs in with: the
// time it stays valid, counted from its change, as days, hours and minutes, or
// that it is no longer valid.

#include <cstdint>

namespace QLAGENTGUI {

struct PasswordAge {
    // The balloon to show: 0 none, 162 still valid (with the time left), 172 no
    // longer valid.
    int balloon = 0;
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;

    // Validity periods beyond this many days (either way) count as this many,
    // so that the arithmetic below stays inside 64 bits.
    static constexpr int32_t kLongestPeriodDays = 100000;

    // period: days of validity (0: nothing to tell); changedAt: the change, in
    // seconds since 1970; now100ns: the time, in 100 ns units since 1970.
    static PasswordAge Of(int32_t period, uint32_t changedAt, int64_t now100ns);
};

} // namespace QLAGENTGUI
