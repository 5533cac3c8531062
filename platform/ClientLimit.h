#pragma once
// How many connections a local server keeps open at once, in all and per user.
// Every connection costs the service a descriptor for as long as it stays, and
// any local user may connect: the cap in all keeps the descriptors for the
// service's own work, the cap per user keeps one user from taking every place.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace QLPLATFORM {

class ClientLimit : public std::enable_shared_from_this<ClientLimit> {
public:
    // One client's place, given back when the place goes.
    class Place {
    public:
        Place() = default;
        Place(std::shared_ptr<ClientLimit> limit, uid_t uid) : m_limit(std::move(limit)), m_uid(uid) {}
        ~Place() { Release(); }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        Place(Place&& other) noexcept : m_limit(std::move(other.m_limit)), m_uid(other.m_uid) {}
        Place& operator=(Place&& other) noexcept;

        bool IsHeld() const { return m_limit != nullptr; }
        void Release();

    private:
        std::shared_ptr<ClientLimit> m_limit;
        uid_t m_uid = 0;
    };

    // Made only as a shared object, so that a place keeps its limit alive.
    static std::shared_ptr<ClientLimit> Make(std::size_t total, std::size_t perUser);

    // A place for one more client of the user; none when every place, or every
    // place the user may have, is taken.
    std::optional<Place> Take(uid_t uid);

    std::size_t Total() const { return m_total; }
    std::size_t PerUser() const { return m_perUser; }
    // The places taken now.
    std::size_t Taken() const;

private:
    ClientLimit(std::size_t total, std::size_t perUser) : m_total(total), m_perUser(perUser) {}
    void Give(uid_t uid);

    const std::size_t m_total;
    const std::size_t m_perUser;
    mutable std::mutex m_lock;
    std::size_t m_taken = 0;
    std::map<uid_t, std::size_t> m_byUser;
};

} // namespace QLPLATFORM
