#pragma once
#include <string>

#include "platform/PeerCredentials.h"

namespace QLPLATFORM {

// Whether a peer process may open an existing regular file for writing, judged by
// the kernel itself as that peer: a short-lived thread of ours takes on the peer's
// user, group and supplementary groups as its file-system identity and opens the
// file for writing (never creating it, following no link, truncating nothing).
// Every folder on the way, access control lists and read-only mounts count as they
// would for the peer. A missing file is not writable.
//
// Only root can take on another identity: a service that does not run as root
// permits only a peer of its own user, judged as itself.
class PeerFileAccess {
public:
    static bool MayOpenForWriting(const std::string& path, const PeerCredentials& who);
};

} // namespace QLPLATFORM
