#include "platform/LocalListener.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/LocalAddress.h"

namespace QLPLATFORM {

namespace {

constexpr int kBacklog = 16;
// A lock file can go between our open and our lock only by its owner's clean
// stop, so a second try finds the name free or taken by a new owner.
constexpr int kLockAttempts = 3;

std::mutex g_lock;
std::map<std::string, std::weak_ptr<LocalListener>> g_listeners;

// The name's lock file, locked by us; invalid while another process holds it.
// A process that ended without its clean-up left a file that nobody holds: it
// is locked and used again. An owner removes its file before letting go of it,
// so a lock taken on a file that has meanwhile left the folder guards nothing:
// it is dropped and the file now at the path tried instead.
UniqueFd LockName(const std::string& lockPath)
{
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock.IsValid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
            return UniqueFd();
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(lock.Get(), &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return lock;
        }
    }
    return UniqueFd();
}

} // namespace

LocalListener::LocalListener(std::string path, UniqueFd lock, UniqueFd socket, Places places)
    : m_path(std::move(path)), m_lock(std::move(lock)), m_socket(std::move(socket)),
      m_places(ClientLimit::Make(places.total, places.perUser))
{
}

LocalListener::~LocalListener()
{
    // Both names go while the lock is still held, so that a new owner's socket
    // and lock file are never removed; nothing is left in the folder.
    ::unlink(m_path.c_str());
    ::unlink(LockPath(m_path).c_str());
}

std::string LocalListener::LockPath(const std::string& path)
{
    return path + ".lock";
}

std::shared_ptr<LocalListener> LocalListener::Acquire(const std::string& folder, const std::string& name, Places places)
{
    const std::string path = folder + "/" + name;
    std::lock_guard<std::mutex> guard(g_lock);
    std::weak_ptr<LocalListener>& slot = g_listeners[path];
    std::shared_ptr<LocalListener> listener = slot.lock();
    if (!listener) {
        listener = Bind(path, places);
        slot = listener;
    }
    return listener;
}

std::shared_ptr<LocalListener> LocalListener::Bind(const std::string& path, Places places)
{
    const std::optional<sockaddr_un> address = LocalAddress::Of(path);
    if (!address) {
        return nullptr;
    }
    UniqueFd lock = LockName(LockPath(path));
    if (!lock.IsValid()) {
        return nullptr;
    }
    ::unlink(path.c_str());
    // Bound under a name of its own and renamed into place once it listens, so
    // that a client that finds the name can connect (a name too long for that
    // is bound in place).
    const std::string staging = path + "~";
    const std::optional<sockaddr_un> stagingAddress = LocalAddress::Of(staging);
    const std::string& bound = stagingAddress ? staging : path;
    const sockaddr_un& at = stagingAddress ? *stagingAddress : *address;
    ::unlink(bound.c_str());
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.IsValid() || ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0 ||
        ::chmod(bound.c_str(), 0666) != 0 || ::listen(socket.Get(), kBacklog) != 0 ||
        ::rename(bound.c_str(), path.c_str()) != 0) {
        // Still locked: what this attempt left goes, and the name stays free.
        ::unlink(bound.c_str());
        ::unlink(path.c_str());
        ::unlink(LockPath(path).c_str());
        return nullptr;
    }
    return std::shared_ptr<LocalListener>(new LocalListener(path, std::move(lock), std::move(socket), places));
}

LocalListener::Arrival LocalListener::Accept()
{
    Arrival arrival;
    UniqueFd client(::accept4(m_socket.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.IsValid()) {
        // A client that gave up while queued is as good as none.
        if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
            arrival.kind = Arrival::Kind::Failed;
            arrival.error = errno;
        }
        return arrival;
    }
    arrival.peer = PeerCredentials::OfSocket(client.Get());
    if (!arrival.peer) {
        return arrival;
    }
    std::optional<ClientLimit::Place> place = m_places->Take(arrival.peer->Uid());
    if (!place) {
        // Closed here: a client kept waiting in the queue would hold it up for others.
        arrival.kind = Arrival::Kind::Refused;
        return arrival;
    }
    arrival.kind = Arrival::Kind::Client;
    arrival.stream = std::move(client);
    arrival.place = std::move(*place);
    return arrival;
}

} // namespace QLPLATFORM
