#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace QLPLATFORM {

namespace {

// More groups than the kernel allows a process (NGROUPS_MAX) cannot come back.
constexpr std::size_t kMaxGroups = 65536;

// The supplementary groups recorded with the peer. A kernel that keeps none for us
// yields an empty list: the peer then counts only with its primary group, which can
// only narrow what it is allowed.
std::vector<gid_t> PeerGroups(int fd)
{
    std::vector<gid_t> groups(32);
    for (;;) {
        socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
            groups.resize(length / sizeof(gid_t));
            return groups;
        }
        const std::size_t wanted = length / sizeof(gid_t);
        if (errno != ERANGE || wanted <= groups.size() || wanted > kMaxGroups) {
            return {};
        }
        groups.resize(wanted);
    }
}

} // namespace

PeerCredentials::PeerCredentials(uid_t uid, gid_t gid, std::vector<gid_t> groups, pid_t pid)
    : m_uid(uid), m_gid(gid), m_groups(std::move(groups)), m_pid(pid)
{
}

std::optional<PeerCredentials> PeerCredentials::OfSocket(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return std::nullopt;
    }
    return PeerCredentials(credentials.uid, credentials.gid, PeerGroups(fd), credentials.pid);
}

bool PeerCredentials::IsMemberOf(gid_t group) const
{
    return group == m_gid || std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

bool PeerCredentials::IsRootOrOwnUser() const
{
    return m_uid == 0 || m_uid == ::geteuid();
}

} // namespace QLPLATFORM
