#include "platform/ClientLimit.h"

namespace QLPLATFORM {

ClientLimit::Place& ClientLimit::Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        Release();
        m_limit = std::move(other.m_limit);
        m_uid = other.m_uid;
    }
    return *this;
}

void ClientLimit::Place::Release()
{
    if (m_limit) {
        m_limit->Give(m_uid);
        m_limit.reset();
    }
}

std::shared_ptr<ClientLimit> ClientLimit::Make(std::size_t total, std::size_t perUser)
{
    return std::shared_ptr<ClientLimit>(new ClientLimit(total, perUser));
}

std::optional<ClientLimit::Place> ClientLimit::Take(uid_t uid)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::size_t& own = m_byUser[uid];
        if (m_taken >= m_total || own >= m_perUser) {
            if (own == 0) {
                m_byUser.erase(uid);
            }
            return std::nullopt;
        }
        ++own;
        ++m_taken;
    }
    return Place(shared_from_this(), uid);
}

std::size_t ClientLimit::Taken() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_taken;
}

void ClientLimit::Give(uid_t uid)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto own = m_byUser.find(uid);
    if (own == m_byUser.end()) {
        return;
    }
    --m_taken;
    if (--own->second == 0) {
        m_byUser.erase(own);
    }
}

} // namespace QLPLATFORM
