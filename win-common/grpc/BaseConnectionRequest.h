#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace QLCOMMON {

// The gateway asks for a remote connection to the local port.
struct StartRemoteRequest {
    int32_t dst_port = 0;
    std::string remote_connection_session_id;
    std::string sticky_session;
    uint32_t max_bitrate = 0;
};

// The gateway hands over the account's new password (encrypted, as sent).
struct PasswordSyncRequest {
    std::string new_password;
};

// One request of the base connection: a start-remote request (the default) or a
// password change.
using BaseConnectionRequest = std::variant<StartRemoteRequest, PasswordSyncRequest>;

} // namespace QLCOMMON
