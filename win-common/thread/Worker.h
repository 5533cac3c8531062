#pragma once
#include "win-common/thread/ThreadHelper.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace QLCOMMON {

// A thread with a running flag that its body polls, and a hook run on that thread when
// the body has ended, through which a body can hand over to a fresh thread of the same
// Worker without joining itself.
class Worker {
public:
    Worker() = default;
    // Clears the running flag and joins the thread.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stops and joins the thread held, sets the running flag and starts a thread that
    // runs the body, then clears the flag and runs DoRestart.
    bool Start(std::function<void()> body);
    // Clears the running flag and joins the thread.
    void Stop();
    bool IsRunning() const;

    // Posts a function to run in place of the ended body, on the body's thread.
    void PostRestart(std::function<void()> restart);
    // The end-of-body hook: when a restart is pending, gives the thread up without
    // joining it and runs the restart function on it.
    void DoRestart();

private:
    ThreadHelper m_thread;
    std::recursive_mutex m_lock; // guards m_pendingRestart
    std::atomic<bool> m_running{false};
    std::function<void()> m_pendingRestart;
};

} // namespace QLCOMMON
