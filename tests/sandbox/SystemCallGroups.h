#pragma once
// The system calls of the systemd call groups that the service's unit refuses
// (as "systemd-analyze syscall-filter" lists them), as far as this machine's
// ABI has them.

#include <optional>
#include <string>
#include <vector>

namespace QLSANDBOX {

class SystemCallGroups {
public:
    // None for a group not known here: a unit that refuses it cannot be copied.
    static std::optional<std::vector<long>> Members(const std::string& group);
};

} // namespace QLSANDBOX
