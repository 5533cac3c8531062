#include "tray/SystemdServiceState.h"

#include <stdexcept>

#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

SystemdServiceState::SystemdServiceState(std::shared_ptr<const QLPLATFORM::IUnitState> units,
                                         const std::wstring& serviceId)
    : m_units(std::move(units)), m_unit(UnitName(serviceId))
{
}

std::string SystemdServiceState::UnitName(const std::wstring& serviceId)
{
    const std::string id = QLCOMMON::StringUtils::WstringToString(serviceId);
    return id.empty() ? "tvclient.service" : "tvclient_" + id + ".service";
}

std::wstring SystemdServiceState::ServiceState() const
{
    if (!m_units) {
        return {};
    }
    const std::optional<std::string> state = m_units->ActiveState(m_unit);
    if (!state) {
        return {};
    }
    return QLCOMMON::StringUtils::StringToWstring(*state);
}

} // namespace QLAGENTGUI
