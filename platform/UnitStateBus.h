#pragma once
// Unit states read from systemd over the system bus (sd-bus), each question
// bounded in time.

#include <chrono>

#include "platform/IUnitState.h"

namespace QLPLATFORM {

class UnitStateBus : public IUnitState {
public:
    explicit UnitStateBus(std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::optional<std::string> ActiveState(const std::string& unit) const override;

private:
    std::chrono::milliseconds m_limit;
};

} // namespace QLPLATFORM
