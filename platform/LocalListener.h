#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/ClientLimit.h"
#include "platform/PeerCredentials.h"
#include "platform/UniqueFd.h"

namespace QLPLATFORM {

// A listening local stream socket at a path, shared by every server end of that
// path in this process, so that clients can queue while the next server end is
// being made. A lock file beside the socket marks the owning process: another
// process cannot take the name over, and a socket and lock file left behind by a
// process that ended are taken over. A clean stop removes both.
class LocalListener {
public:
    // How many clients the listener's connections may serve at once.
    struct Places {
        std::size_t total;
        std::size_t perUser;
    };

    // What one Accept found.
    struct Arrival {
        enum class Kind {
            None,    // nobody waits
            Client,  // a client, with its place
            Refused, // a client whose user, or the listener, has no place left: closed at once
            Failed,  // accept failed (error); the client, if any, still waits
        };
        Kind kind = Kind::None;
        UniqueFd stream;
        std::optional<PeerCredentials> peer;
        ClientLimit::Place place;
        int error = 0;
    };

    // The listener at folder/name: the one this process already has (with the
    // places it was made with), else a new one (socket mode 0666: who may do what
    // is decided per request, not by who may connect). Null when another process
    // serves the name or the socket cannot be made.
    static std::shared_ptr<LocalListener> Acquire(const std::string& folder, const std::string& name, Places places);

    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // One waiting client without blocking (non-blocking, close-on-exec), with who
    // it is and its place, which the caller holds for as long as it serves the
    // client.
    Arrival Accept();

    const std::string& Path() const { return m_path; }
    // The listening socket, readable while a client waits to be accepted.
    int Handle() const { return m_socket.Get(); }
    // The places taken by the clients served now.
    std::size_t ClientCount() const { return m_places->Taken(); }

private:
    LocalListener(std::string path, UniqueFd lock, UniqueFd socket, Places places);
    static std::shared_ptr<LocalListener> Bind(const std::string& path, Places places);
    static std::string LockPath(const std::string& path);

    std::string m_path;
    UniqueFd m_lock;
    UniqueFd m_socket;
    const std::shared_ptr<ClientLimit> m_places;
};

} // namespace QLPLATFORM
