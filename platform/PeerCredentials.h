#pragma once
#include <sys/types.h>

#include <optional>
#include <vector>

namespace QLPLATFORM {

// Who is at the other end of a local stream socket: the user, primary group and
// supplementary groups the kernel recorded when that end connected (or, for a
// listening server, when it started listening). The peer cannot change these
// afterwards, so they are a sound basis for access decisions.
class PeerCredentials {
public:
    PeerCredentials(uid_t uid, gid_t gid, std::vector<gid_t> groups, pid_t pid = 0);

    // The credentials of the peer of a connected AF_UNIX stream socket; none when the
    // kernel cannot tell (not such a socket).
    static std::optional<PeerCredentials> OfSocket(int fd);

    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }
    pid_t Pid() const { return m_pid; }
    const std::vector<gid_t>& Groups() const { return m_groups; }

    // The primary group or one of the supplementary groups.
    bool IsMemberOf(gid_t group) const;
    // The peer runs as root or as this process's effective user.
    bool IsRootOrOwnUser() const;

private:
    uid_t m_uid;
    gid_t m_gid;
    std::vector<gid_t> m_groups;
    pid_t m_pid;
};

} // namespace QLPLATFORM
