#include "tray/SocketLiveness.h"

#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/RuntimeFolder.h"
#include "platform/UniqueFd.h"
#include "win-common/pipe/PipeName.h"

namespace QLAGENTGUI {

namespace {

constexpr uint32_t kListen = 10; // TCP_LISTEN, the state of a listening socket

// The head of a netlink attribute (struct rtattr).
struct Attribute {
    uint16_t length;
    uint16_t type;
};

// Netlink's 4-byte alignment of messages and attributes.
std::size_t Align(std::size_t size)
{
    return (size + 3U) & ~std::size_t{3};
}

// The kernel's own encoding of a device number in the table.
dev_t KernelDevice(uint32_t device)
{
    return makedev(device >> 20U, device & 0xFFFFFU);
}

} // namespace

std::optional<std::set<std::pair<dev_t, uint32_t>>> SocketLiveness::ListeningFiles()
{
    const QLPLATFORM::UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.IsValid()) {
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof(ask);
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = 1U << kListen;
    ask.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.Get(), &ask, sizeof(ask), 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof(kernel)) !=
        static_cast<ssize_t>(sizeof(ask))) {
        return std::nullopt;
    }
    std::set<std::pair<dev_t, uint32_t>> files;
    std::array<char, 32768> buffer{};
    for (;;) {
        const ssize_t got = ::recv(diag.Get(), buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            return std::nullopt;
        }
        // Messages and their attributes are walked by hand, copied out of the
        // buffer: the kernel's macros for it are C casts.
        const auto size = static_cast<std::size_t>(got);
        std::size_t at = 0;
        while (at + sizeof(nlmsghdr) <= size) {
            nlmsghdr header{};
            std::memcpy(&header, buffer.data() + at, sizeof(header));
            if (header.nlmsg_len < sizeof(nlmsghdr) || at + header.nlmsg_len > size) {
                return std::nullopt;
            }
            if (header.nlmsg_type == NLMSG_DONE) {
                return files;
            }
            if (header.nlmsg_type == NLMSG_ERROR) {
                return std::nullopt;
            }
            const std::size_t end = at + header.nlmsg_len;
            std::size_t attribute = at + Align(sizeof(nlmsghdr)) + Align(sizeof(unix_diag_msg));
            while (attribute + sizeof(Attribute) <= end) {
                Attribute head{};
                std::memcpy(&head, buffer.data() + attribute, sizeof(head));
                if (head.length < sizeof(Attribute) || attribute + head.length > end) {
                    break;
                }
                if (head.type == UNIX_DIAG_VFS && head.length >= sizeof(Attribute) + sizeof(unix_diag_vfs)) {
                    unix_diag_vfs vfs{};
                    std::memcpy(&vfs, buffer.data() + attribute + sizeof(Attribute), sizeof(vfs));
                    files.emplace(KernelDevice(vfs.udiag_vfs_dev), vfs.udiag_vfs_ino);
                }
                attribute += Align(head.length);
            }
            at += Align(header.nlmsg_len);
        }
    }
}

bool SocketLiveness::Accepts(const std::wstring& name)
{
    const std::optional<std::string> file = QLCOMMON::PipeName::SocketName(name);
    if (!file) {
        return false;
    }
    std::vector<std::pair<dev_t, uint32_t>> sockets;
    for (const std::string& folder : QLPLATFORM::RuntimeFolder::ForClient()) {
        struct stat status {};
        if (::lstat((folder + "/" + *file).c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            // The kernel's table holds the low 32 bits of the inode number.
            sockets.emplace_back(status.st_dev, static_cast<uint32_t>(status.st_ino));
        }
    }
    // The table is asked only when a socket file is there: most ticks of a
    // stopped service cost one lstat a folder.
    if (sockets.empty()) {
        return false;
    }
    const std::optional<std::set<std::pair<dev_t, uint32_t>>> listening = ListeningFiles();
    return std::any_of(sockets.begin(), sockets.end(),
                       [&](const auto& socket) { return !listening || listening->count(socket) != 0; });
}

} // namespace QLAGENTGUI
