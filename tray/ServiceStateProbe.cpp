#include "tray/ServiceStateProbe.h"

#include "tray/SocketLiveness.h"
#include "tray/SystemdServiceState.h"
#include "win-common/pipe/PipeName.h"

namespace QLAGENTGUI {

ServiceStateProbe::ServiceStateProbe(std::shared_ptr<const QLPLATFORM::IUnitState> units, const std::wstring& serviceId)
    : m_units(std::move(units)), m_unit(SystemdServiceState::UnitName(serviceId)),
      m_status_pipe(QLCOMMON::PipeName::WithServiceId(QLCOMMON::PipeName::kStatus, serviceId))
{
}

int32_t ServiceStateProbe::QueryServiceState()
{
    if (m_units && m_units->ManagerReach() == QLPLATFORM::IUnitState::Reach::Reachable &&
        m_units->LoadState(m_unit) == "loaded") {
        return m_units->ActiveState(m_unit) == "active" ? kRunning : kStopped;
    }
    return SocketLiveness::Accepts(m_status_pipe) ? kRunning : kStopped;
}

} // namespace QLAGENTGUI
