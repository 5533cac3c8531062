#pragma once
#include <string>

namespace QLAGENTGUI {

// The state of the agent's service, for the diagnostics text.
class IServiceStateSource {
public:
    virtual ~IServiceStateSource() = default;
    // The service manager's word for it ("active", "inactive", "failed" ...);
    // empty when the service manager cannot be asked.
    virtual std::wstring ServiceState() const = 0;
};

} // namespace QLAGENTGUI
