#pragma once

#include <memory>
#include <string>

#include "tray/IVirtualChannel.h"

namespace QLAGENTGUI {

// Opens the static virtual channels of the program's own Remote Desktop
// session (the Remote Desktop server's channel library).
class IVirtualChannelApi {
public:
    virtual ~IVirtualChannelApi() = default;
    // The channel of that name; none, with the error number in *error, when
    // it cannot be opened (no such channel, no session, no library).
    virtual std::unique_ptr<IVirtualChannel> Open(const std::string& name, int* error) = 0;
};

} // namespace QLAGENTGUI
