#pragma once
// What the login tells the tray programs through the status broadcast: the
// posts the base connection makes too, and the cancel of the error on display.

#include "agent/IConnectionStatus.h"

namespace QLAGENT {

class ILoginStatus : public IConnectionStatus {
public:
    // Clears the remembered error's flag and posts its reference number and
    // text again without it, as Connecting or as Disconnected.
    virtual void CancelErrorStatusConnecting() = 0;
    virtual void CancelErrorStatusDisconnected() = 0;
};

} // namespace QLAGENT
