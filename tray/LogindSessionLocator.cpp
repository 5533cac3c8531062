#include "tray/LogindSessionLocator.h"

#include <pwd.h>
#include <systemd/sd-bus.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace QLAGENTGUI {

namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kSession[] = "org.freedesktop.login1.Session";

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

std::string StringProperty(sd_bus* bus, const char* path, const char* name)
{
    char* value = nullptr;
    if (sd_bus_get_property_string(bus, kLogind, path, kSession, name, nullptr, &value) < 0 || value == nullptr) {
        return {};
    }
    std::string text(value);
    free(value); // NOLINT(cppcoreguidelines-no-malloc): sd-bus hands over malloc'd text
    return text;
}

template <class T>
bool TrivialProperty(sd_bus* bus, const char* path, const char* name, char type, T* value)
{
    return sd_bus_get_property_trivial(bus, kLogind, path, kSession, name, nullptr, type, value) >= 0;
}

} // namespace

LogindSessionLocator::LogindSessionLocator(std::string procRoot) : m_proc_root(std::move(procRoot))
{
}

std::vector<std::string> LogindSessionLocator::ParseEnviron(const std::string& block)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos) {
            end = block.size();
        }
        if (end > start) {
            entries.push_back(block.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

std::optional<DesktopSession> LogindSessionLocator::ActiveGraphicalSession()
{
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) {
        return std::nullopt;
    }
    const Bus bus(raw);
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus.get(), kLogind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "ListSessions", nullptr, &reply, "") < 0) {
        return std::nullopt;
    }
    const Message sessions(reply);
    if (sd_bus_message_enter_container(reply, 'a', "(susso)") < 0) {
        return std::nullopt;
    }
    const char* id = nullptr;
    uint32_t uid = 0;
    const char* user = nullptr;
    const char* seat = nullptr;
    const char* path = nullptr;
    while (sd_bus_message_read(reply, "(susso)", &id, &uid, &user, &seat, &path) > 0) {
        int active = 0;
        uint32_t leader = 0;
        const std::string type = StringProperty(bus.get(), path, "Type");
        if (!TrivialProperty(bus.get(), path, "Active", 'b', &active) || active == 0 ||
            StringProperty(bus.get(), path, "Class") != "user" || (type != "x11" && type != "wayland") ||
            !TrivialProperty(bus.get(), path, "Leader", 'u', &leader) || leader == 0) {
            continue;
        }
        const passwd* entry = ::getpwuid(uid);
        if (entry == nullptr) {
            continue;
        }
        DesktopSession session;
        session.uid = uid;
        session.gid = entry->pw_gid;
        session.user = user;
        std::ifstream file(m_proc_root + "/" + std::to_string(leader) + "/environ", std::ios::binary);
        session.environment =
            ParseEnviron(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
        return session;
    }
    return std::nullopt;
}

} // namespace QLAGENTGUI
