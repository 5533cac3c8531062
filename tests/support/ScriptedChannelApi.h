#pragma once
// Opens ScriptedChannels on one script (or refuses, as the test sets) and
// keeps the names asked for.

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ScriptedChannel.h"
#include "tray/IVirtualChannelApi.h"

namespace QLTEST {

class ScriptedChannelApi : public QLAGENTGUI::IVirtualChannelApi {
public:
    std::unique_ptr<QLAGENTGUI::IVirtualChannel> Open(const std::string& name, int* error) override
    {
        names.push_back(name);
        if (!opens) {
            *error = ENOENT;
            return nullptr;
        }
        return std::make_unique<ScriptedChannel>(script);
    }

    std::shared_ptr<ScriptedChannel::Script> script = std::make_shared<ScriptedChannel::Script>();
    bool opens = true;
    std::vector<std::string> names;
};

} // namespace QLTEST
