#pragma once
// Where an accepted start-remote request goes: the relay makes a remote
// connection for it, starts it and adds it to the connection set.

#include "win-common/grpc/BaseConnectionRequest.h"

namespace QLAGENT {

class IRemoteConnectionStarter {
public:
    virtual ~IRemoteConnectionStarter() = default;

    // Makes, starts and adds one remote connection. The connection joins the set
    // whether its start succeeded or not; a standard exception reaches the caller
    // only when the connection could not be made, and then nothing was started.
    virtual void StartRemoteConnection(const QLCOMMON::StartRemoteRequest& request) = 0;
};

} // namespace QLAGENT
