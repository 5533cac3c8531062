#pragma once
// Unit states read from systemd over the system bus (sd-bus), each question
// bounded in time. One connection serves every question (a waiting caller asks
// often); it is opened on the first question and again after one that failed.

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/IUnitState.h"

namespace QLPLATFORM {

class UnitStateBus : public IUnitState {
public:
    explicit UnitStateBus(std::chrono::milliseconds limit = std::chrono::seconds(10));

    Reach ManagerReach() const override;
    std::optional<std::string> LoadState(const std::string& unit) const override;
    std::optional<std::string> ActiveState(const std::string& unit) const override;

private:
    struct BusUnref {
        void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
    };

    // Under m_lock: the open connection, opened when there is none; the
    // negative errno of the open on failure.
    int Connection(sd_bus** bus) const;
    std::optional<std::string> UnitProperty(const std::string& unit, const char* property) const;

    std::chrono::milliseconds m_limit;
    mutable std::mutex m_lock;
    mutable std::unique_ptr<sd_bus, BusUnref> m_bus;
};

} // namespace QLPLATFORM
