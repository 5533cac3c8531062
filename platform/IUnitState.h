#pragma once
// The state of a systemd unit as the service manager reports it, behind an
// interface that tests replace.

#include <optional>
#include <string>

namespace QLPLATFORM {

class IUnitState {
public:
    virtual ~IUnitState() = default;

    // The unit's ActiveState ("active", "inactive", "activating",
    // "deactivating", "failed", "reloading"); nothing when the service manager
    // cannot be asked.
    virtual std::optional<std::string> ActiveState(const std::string& unit) const = 0;
};

} // namespace QLPLATFORM
