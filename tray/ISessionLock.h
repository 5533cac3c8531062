#pragma once

#include <optional>
#include <string>

namespace QLAGENTGUI {

// The lock state of the program's own desktop session, asked once a second by
// the icon window, which sees an unlock as the lock going away, and whether
// the session is a remote one.
class ISessionLock {
public:
    virtual ~ISessionLock() = default;
    // The session's id; empty when the program runs in no session.
    virtual std::string SessionId() = 0;
    // Whether the session is locked; none when that cannot be told.
    virtual std::optional<bool> Locked() = 0;
    // Whether it is a Remote Desktop session; asked once, at the start.
    virtual bool Remote() = 0;
};

} // namespace QLAGENTGUI
