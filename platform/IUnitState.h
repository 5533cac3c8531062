#pragma once
// The state of a systemd unit as the service manager reports it, behind an
// interface that tests replace.

#include <optional>
#include <string>

namespace QLPLATFORM {

class IUnitState {
public:
    // Whether the service manager can be asked at all.
    enum class Reach {
        Reachable,
        // No system bus, or no systemd on it (containers, CI).
        Absent,
        // A bus that is there but cannot be used (refused, broken).
        Refused,
    };

    virtual ~IUnitState() = default;

    virtual Reach ManagerReach() const = 0;

    // The unit's LoadState ("loaded", "not-found", "masked", "error",
    // "bad-setting"); nothing when the service manager cannot be asked.
    virtual std::optional<std::string> LoadState(const std::string& unit) const = 0;

    // The unit's ActiveState ("active", "inactive", "activating",
    // "deactivating", "failed", "reloading"); nothing when the service manager
    // cannot be asked.
    virtual std::optional<std::string> ActiveState(const std::string& unit) const = 0;
};

} // namespace QLPLATFORM
