#pragma once
// The program's own logind session (the one its process belongs to, never
// another user's or another seat's), over the system bus. One connection,
// opened on the first question and again after one that failed; each question
// waits at most half a second, since the UI thread asks.

#include <systemd/sd-bus.h>

#include <memory>

#include "tray/ISessionLock.h"

namespace QLAGENTGUI {

class LogindSessionLock : public ISessionLock {
public:
    LogindSessionLock();

    std::string SessionId() override { return m_id; }
    std::optional<bool> Locked() override;
    // xrdp's sessions say so in XRDP_SESSION; others by logind's Remote.
    bool Remote() override;

private:
    struct BusUnref {
        void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
    };

    sd_bus* Connection();

    std::string m_id;
    std::string m_path;
    std::unique_ptr<sd_bus, BusUnref> m_bus;
};

} // namespace QLAGENTGUI
