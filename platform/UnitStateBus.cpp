#include "platform/UnitStateBus.h"

#include <cerrno>
#include <cstdlib>

namespace QLPLATFORM {

namespace {

constexpr const char* kSystemd = "org.freedesktop.systemd1";

// Connection failures that mean there is no bus to reach: no socket at the
// bus's address, or nobody listening on it.
bool NoBus(int error)
{
    return error == -ENOENT || error == -ECONNREFUSED || error == -ENOTDIR || error == -ENOTCONN;
}

} // namespace

UnitStateBus::UnitStateBus(std::chrono::milliseconds limit) : m_limit(limit)
{
}

int UnitStateBus::Connection(sd_bus** bus) const
{
    if (!m_bus) {
        sd_bus* raw = nullptr;
        const int result = sd_bus_open_system(&raw);
        if (result < 0) {
            return result;
        }
        m_bus.reset(raw);
        sd_bus_set_method_call_timeout(raw, static_cast<uint64_t>(m_limit.count()) * 1000U);
    }
    *bus = m_bus.get();
    return 0;
}

IUnitState::Reach UnitStateBus::ManagerReach() const
{
    const std::lock_guard guard(m_lock);
    sd_bus* bus = nullptr;
    int result = Connection(&bus);
    if (result >= 0) {
        // All members empty, as SD_BUS_ERROR_NULL makes it; that macro is a C compound literal.
        sd_bus_error error{};
        sd_bus_message* reply = nullptr;
        result = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", &error, &reply, "s", kSystemd);
        int owned = 0;
        if (result >= 0) {
            result = sd_bus_message_read(reply, "b", &owned);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (result >= 0) {
            return owned != 0 ? Reach::Reachable : Reach::Absent;
        }
        m_bus.reset();
    }
    return NoBus(result) ? Reach::Absent : Reach::Refused;
}

std::optional<std::string> UnitStateBus::LoadState(const std::string& unit) const
{
    return UnitProperty(unit, "LoadState");
}

std::optional<std::string> UnitStateBus::ActiveState(const std::string& unit) const
{
    return UnitProperty(unit, "ActiveState");
}

std::optional<std::string> UnitStateBus::UnitProperty(const std::string& unit, const char* property) const
{
    const std::lock_guard guard(m_lock);
    sd_bus* bus = nullptr;
    if (Connection(&bus) < 0) {
        return std::nullopt;
    }
    // The unit's object is named after the unit; asking it loads the unit's
    // description when systemd does not hold it yet, so a unit that does not
    // exist answers "not-found" and "inactive".
    char* path = nullptr;
    if (sd_bus_path_encode("/org/freedesktop/systemd1/unit", unit.c_str(), &path) < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<char, decltype(&std::free)> pathOwner(path, &std::free);
    char* state = nullptr;
    sd_bus_error error{};
    const int result =
        sd_bus_get_property_string(bus, kSystemd, path, "org.freedesktop.systemd1.Unit", property, &error, &state);
    sd_bus_error_free(&error);
    const std::unique_ptr<char, decltype(&std::free)> stateOwner(state, &std::free);
    if (result < 0 || state == nullptr) {
        // The next question starts on a fresh connection.
        m_bus.reset();
        return std::nullopt;
    }
    return std::string(state);
}

} // namespace QLPLATFORM
