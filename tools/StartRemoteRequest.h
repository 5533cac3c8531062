#pragma once
// The gateway's request, on a base connection, that the agent open a relay to a
// port of its PC for one viewer's session.

#include <cstdint>
#include <string>

#include "proto/quillora.pb.h"

inline ql::AgentBaseConnectionResponse StartRemoteRequest(int32_t dstPort, const std::string& sessionId,
                                                          const std::string& stickySession, uint32_t maxBitrate)
{
    ql::AgentBaseConnectionResponse request;
    request.set_dstport(dstPort);
    request.set_remoteconnectionsessionid(sessionId);
    request.set_stickysession(stickySession);
    request.set_maxbitrate(maxBitrate);
    return request;
}
