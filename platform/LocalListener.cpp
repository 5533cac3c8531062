#include "platform/LocalListener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "platform/LocalAddress.h"

namespace QLPLATFORM {

namespace {

constexpr int kBacklog = 16;

std::mutex g_lock;
std::map<std::string, std::weak_ptr<LocalListener>> g_listeners;

} // namespace

LocalListener::LocalListener(std::string path, UniqueFd lock, UniqueFd socket)
    : m_path(std::move(path)), m_lock(std::move(lock)), m_socket(std::move(socket))
{
}

LocalListener::~LocalListener()
{
    // Unlink while the lock is still held, so that a new owner's socket is never removed.
    ::unlink(m_path.c_str());
}

std::shared_ptr<LocalListener> LocalListener::Acquire(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    std::lock_guard<std::mutex> guard(g_lock);
    std::weak_ptr<LocalListener>& slot = g_listeners[path];
    std::shared_ptr<LocalListener> listener = slot.lock();
    if (!listener) {
        listener = Bind(path);
        slot = listener;
    }
    return listener;
}

std::shared_ptr<LocalListener> LocalListener::Bind(const std::string& path)
{
    const std::optional<sockaddr_un> address = LocalAddress::Of(path);
    if (!address) {
        return nullptr;
    }

    // The lock file is never removed: removing it would let two processes lock two
    // different files of the same name.
    const std::string lockPath = path + ".lock";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.IsValid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        return nullptr;
    }

    ::unlink(path.c_str());
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsValid() ||
        ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        return nullptr;
    }
    if (::chmod(path.c_str(), 0666) != 0 || ::listen(socket.Get(), kBacklog) != 0) {
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::shared_ptr<LocalListener>(new LocalListener(path, std::move(lock), std::move(socket)));
}

UniqueFd LocalListener::Accept()
{
    return UniqueFd(::accept4(m_socket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
}

} // namespace QLPLATFORM
