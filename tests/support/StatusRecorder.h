#pragma once
// Stands in for the status broadcast in login tests: keeps the remembered
// error as the broadcast does and records every post.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/ILoginStatus.h"

namespace QLTEST {

class StatusRecorder : public QLAGENT::ILoginStatus {
public:
    struct Post {
        int32_t state = 0; // the wire value
        int32_t number = 0;
        std::wstring text;
        int32_t errorFlag = 0;
        bool newError = false; // made by PostError
        uint64_t time = 0;     // of the clock given, else 0
    };
    struct PasswordInfo {
        int32_t period = 0;
        uint32_t changedAt = 0;
    };

    // now, when given, stamps every post.
    explicit StatusRecorder(std::function<uint64_t()> now = {}) : m_now(std::move(now)) {}

    void PostError(QLCOMMON::ConnectionStatus state, int32_t code, const std::wstring& text) override;
    void PostCleared(QLCOMMON::ConnectionStatus state) override;
    void PostKeepingError(QLCOMMON::ConnectionStatus state) override;
    // Posts with the state of the last post (0 before any).
    void PostErrorKeepingState(int32_t code, const std::wstring& text) override;
    void PostPasswordInfo(int32_t period, uint32_t changedAt) override;
    void NotifySettingsChanged() override;
    void CancelErrorStatusConnecting() override;
    void CancelErrorStatusDisconnected() override;

    std::vector<Post> Posts() const;
    std::vector<PasswordInfo> PasswordInfos() const;
    // How many settings-changed notices were given.
    int SettingsChanges() const;
    // The last post that set an error; a default Post when none came.
    Post LastError() const;
    // Blocks (within a real-time bound) until the posts satisfy `done`.
    bool WaitFor(const std::function<bool(const std::vector<Post>&)>& done) const;

private:
    // Posts the remembered error with state, after change(remembered).
    void PostRemembered(int32_t state, bool newError, const std::function<void(Post&)>& change);

    const std::function<uint64_t()> m_now;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Post> m_posts;
    std::vector<PasswordInfo> m_passwordInfos;
    int m_settingsChanges = 0;
    Post m_remembered;
};

} // namespace QLTEST
