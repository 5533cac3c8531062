#include "platform/UnitStateBus.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>

namespace QLPLATFORM {

namespace {

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

} // namespace

UnitStateBus::UnitStateBus(std::chrono::milliseconds limit) : m_limit(limit)
{
}

std::optional<std::string> UnitStateBus::ActiveState(const std::string& unit) const
{
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<sd_bus, BusUnref> bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), static_cast<uint64_t>(m_limit.count()) * 1000U);

    // The unit's object is named after the unit; asking it loads the unit's
    // description when systemd does not hold it yet, so a unit that does not
    // exist answers "inactive".
    char* path = nullptr;
    if (sd_bus_path_encode("/org/freedesktop/systemd1/unit", unit.c_str(), &path) < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&std::free)> pathOwner(path, &std::free);
    char* state = nullptr;
    // All members empty, as SD_BUS_ERROR_NULL makes it; that macro is a C compound literal.
    sd_bus_error error{};
    const int result = sd_bus_get_property_string(bus.get(), "org.freedesktop.systemd1", path,
                                                  "org.freedesktop.systemd1.Unit", "ActiveState", &error, &state);
    sd_bus_error_free(&error);
    if (result < 0 || state == nullptr) {
        return std::nullopt;
    }
    std::string text(state);
    std::free(state);
    return text;
}

} // namespace QLPLATFORM
