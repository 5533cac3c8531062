#pragma once
// The agent's service unit (tvclient.service, or tvclient_<id>.service with a
// service id) as systemd reports it.

#include <memory>
#include <string>

#include "platform/IUnitState.h"
#include "tray/IServiceStateSource.h"

namespace QLAGENTGUI {

class SystemdServiceState : public IServiceStateSource {
public:
    SystemdServiceState(std::shared_ptr<const QLPLATFORM::IUnitState> units, const std::wstring& serviceId);
    std::wstring ServiceState() const override;

    static std::string UnitName(const std::wstring& serviceId);

private:
    std::shared_ptr<const QLPLATFORM::IUnitState> m_units;
    std::string m_unit;
};

} // namespace QLAGENTGUI
