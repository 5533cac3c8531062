#include "support/StatusRecorder.h"

namespace QLTEST {

void StatusRecorder::Record(Post post)
{
    post.time = m_now ? m_now() : 0;
    {
        std::lock_guard guard(m_lock);
        m_posts.push_back(std::move(post));
    }
    m_changed.notify_all();
}

void StatusRecorder::PostKeepingError(int32_t state)
{
    Post post;
    {
        std::lock_guard guard(m_lock);
        post = m_remembered;
    }
    post.newError = false;
    post.state = state;
    Record(post);
}

void StatusRecorder::PostError(int32_t number, const std::wstring& text)
{
    Post post{1, number, text, 1, true, 0};
    {
        std::lock_guard guard(m_lock);
        m_remembered = post;
    }
    Record(post);
}

void StatusRecorder::PostPasswordInfo(int32_t period, uint32_t changedAt)
{
    {
        std::lock_guard guard(m_lock);
        m_passwordInfos.push_back({period, changedAt});
    }
    m_changed.notify_all();
}

void StatusRecorder::CancelErrorStatusConnecting()
{
    {
        std::lock_guard guard(m_lock);
        m_remembered.errorFlag = 0;
    }
    PostKeepingError(1);
}

void StatusRecorder::CancelErrorStatusDisconnected()
{
    {
        std::lock_guard guard(m_lock);
        m_remembered.errorFlag = 0;
    }
    PostKeepingError(0);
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
        if (post->errorFlag != 0) {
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
