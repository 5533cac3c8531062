#include "tray/LogindSessionLock.h"

#include <systemd/sd-login.h>

#include <cstdlib>

namespace QLAGENTGUI {

namespace {
constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kSessions[] = "/org/freedesktop/login1/session";
constexpr char kSession[] = "org.freedesktop.login1.Session";
constexpr uint64_t kWaitMicroseconds = 500000;

// sd-login and sd-bus hand over malloc'd texts.
std::string Take(char* text)
{
    std::string taken(text == nullptr ? "" : text);
    free(text); // NOLINT(cppcoreguidelines-no-malloc)
    return taken;
}
} // namespace

LogindSessionLock::LogindSessionLock()
{
    char* id = nullptr;
    if (sd_pid_get_session(0, &id) < 0) {
        return;
    }
    m_id = Take(id);
    char* path = nullptr;
    if (sd_bus_path_encode(kSessions, m_id.c_str(), &path) >= 0) {
        m_path = Take(path);
    }
}

sd_bus* LogindSessionLock::Connection()
{
    if (!m_bus) {
        sd_bus* raw = nullptr;
        if (sd_bus_open_system(&raw) < 0) {
            return nullptr;
        }
        m_bus.reset(raw);
        sd_bus_set_method_call_timeout(raw, kWaitMicroseconds);
    }
    return m_bus.get();
}

std::optional<bool> LogindSessionLock::Locked()
{
    if (m_path.empty()) {
        return std::nullopt;
    }
    sd_bus* bus = Connection();
    int locked = 0;
    if (bus == nullptr ||
        sd_bus_get_property_trivial(bus, kLogind, m_path.c_str(), kSession, "LockedHint", nullptr, 'b', &locked) < 0) {
        m_bus.reset();
        return std::nullopt;
    }
    return locked != 0;
}

bool LogindSessionLock::Remote()
{
    if (std::getenv("XRDP_SESSION") != nullptr) {
        return true;
    }
    sd_bus* bus = m_path.empty() ? nullptr : Connection();
    int remote = 0;
    if (bus == nullptr ||
        sd_bus_get_property_trivial(bus, kLogind, m_path.c_str(), kSession, "Remote", nullptr, 'b', &remote) < 0) {
        m_bus.reset();
        return false;
    }
    return remote != 0;
}

} // namespace QLAGENTGUI
