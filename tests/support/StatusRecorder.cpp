#include "tests/support/StatusRecorder.h"

namespace QLTEST {

using QLCOMMON::ConnectionStatus;
using QLCOMMON::ToWire;

void StatusRecorder::PostRemembered(int32_t state, bool newError, const std::function<void(Post&)>& change)
{
    const uint64_t now = m_now ? m_now() : 0;
    {
        std::lock_guard guard(m_lock);
        change(m_remembered);
        Post post = m_remembered;
        post.state = state;
        post.newError = newError;
        post.time = now;
        m_posts.push_back(std::move(post));
    }
    m_changed.notify_all();
}

void StatusRecorder::PostError(ConnectionStatus state, int32_t code, const std::wstring& text)
{
    PostRemembered(ToWire(state), true, [&](Post& remembered) {
        remembered.number = code;
        remembered.text = text;
        remembered.errorFlag = 1;
    });
}

void StatusRecorder::PostCleared(ConnectionStatus state)
{
    PostRemembered(ToWire(state), false, [](Post& remembered) { remembered = Post{}; });
}

void StatusRecorder::PostKeepingError(ConnectionStatus state)
{
    PostRemembered(ToWire(state), false, [](Post&) {});
}

void StatusRecorder::PostErrorKeepingState(int32_t code, const std::wstring& text)
{
    int32_t state = 0;
    {
        std::lock_guard guard(m_lock);
        if (!m_posts.empty()) {
            state = m_posts.back().state;
        }
    }
    PostError(static_cast<ConnectionStatus>(state), code, text);
}

void StatusRecorder::CancelErrorStatusConnecting()
{
    PostRemembered(ToWire(ConnectionStatus::Connecting), false, [](Post& remembered) { remembered.errorFlag = 0; });
}

void StatusRecorder::CancelErrorStatusDisconnected()
{
    PostRemembered(ToWire(ConnectionStatus::Disconnected), false, [](Post& remembered) { remembered.errorFlag = 0; });
}

void StatusRecorder::PostPasswordInfo(int32_t period, uint32_t changedAt)
{
    {
        std::lock_guard guard(m_lock);
        m_passwordInfos.push_back({period, changedAt});
    }
    m_changed.notify_all();
}

void StatusRecorder::NotifySettingsChanged()
{
    {
        std::lock_guard guard(m_lock);
        ++m_settingsChanges;
    }
    m_changed.notify_all();
}

int StatusRecorder::SettingsChanges() const
{
    std::lock_guard guard(m_lock);
    return m_settingsChanges;
}

std::vector<StatusRecorder::Post> StatusRecorder::Posts() const
{
    std::lock_guard guard(m_lock);
    return m_posts;
}

std::vector<StatusRecorder::PasswordInfo> StatusRecorder::PasswordInfos() const
{
    std::lock_guard guard(m_lock);
    return m_passwordInfos;
}

StatusRecorder::Post StatusRecorder::LastError() const
{
    std::lock_guard guard(m_lock);
    for (auto post = m_posts.rbegin(); post != m_posts.rend(); ++post) {
        if (post->newError) {
            return *post;
        }
    }
    return {};
}

bool StatusRecorder::WaitFor(const std::function<bool(const std::vector<Post>&)>& done) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return done(m_posts); });
}

} // namespace QLTEST
