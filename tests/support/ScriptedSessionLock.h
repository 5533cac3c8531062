#pragma once
// A session whose id, lock state and remoteness the test sets.

#include <string>

#include "tray/ISessionLock.h"

namespace QLTEST {

class ScriptedSessionLock : public QLAGENTGUI::ISessionLock {
public:
    explicit ScriptedSessionLock(const std::string& id = "c7") : id(id) {}
    std::string SessionId() override { return id; }
    std::optional<bool> Locked() override { return locked; }
    bool Remote() override { return remote; }

    std::string id;
    std::optional<bool> locked = false;
    bool remote = false;
};

} // namespace QLTEST
