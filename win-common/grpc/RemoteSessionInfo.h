#pragma once
#include <string>

namespace QLCOMMON {

// The ids of one remote session that its RTT calls carry as metadata. Named fields,
// so that two of these texts cannot change places unnoticed on the way.
struct RemoteSessionInfo {
    std::string base_connection_session_id;
    std::string remote_connection_session_id;
    std::string sticky_session;
    std::string account_name;
};

} // namespace QLCOMMON
