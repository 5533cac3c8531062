#pragma once
// Whether the agent's service runs: systemd's word for its unit
// (tvclient.service, or tvclient_<id>.service with a service id) when the unit
// is installed; else, as on a machine without systemd or with the agent run as
// an application, whether something serves the status pipe's socket.

#include <memory>
#include <string>

#include "platform/IUnitState.h"
#include "tray/IServiceProbe.h"

namespace QLAGENTGUI {

class ServiceStateProbe : public IServiceProbe {
public:
    // units: none for the socket alone.
    ServiceStateProbe(std::shared_ptr<const QLPLATFORM::IUnitState> units, const std::wstring& serviceId);
    int32_t QueryServiceState() override;

private:
    std::shared_ptr<const QLPLATFORM::IUnitState> m_units;
    std::string m_unit;
    std::wstring m_status_pipe;
};

} // namespace QLAGENTGUI
