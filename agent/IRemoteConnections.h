#pragma once
// The set of remote connections as the logout sees it: all of them end when
// the agent logs out.

namespace QLAGENT {

class IRemoteConnections {
public:
    virtual ~IRemoteConnections() = default;

    // Stops every remote connection; returns when they have ended.
    virtual void RemoveAll() = 0;
};

} // namespace QLAGENT
