#pragma once
#include <functional>
#include <mutex>
#include <thread>

namespace QLCOMMON {

// Owns at most one thread, started from a function and joined on request. It is driven
// by its owner's thread; only Detach may come from the held thread itself, which is why
// the thread object is guarded: a body that ends at once must not give its thread up
// before the start has stored it.
class ThreadHelper {
public:
    ThreadHelper() = default;
    // Joins a thread still held, so that no thread outlives the object it may use.
    ~ThreadHelper();
    ThreadHelper(const ThreadHelper&) = delete;
    ThreadHelper& operator=(const ThreadHelper&) = delete;

    // Joins the thread held, then starts a new one on the body; an empty body starts
    // nothing and leaves the held thread alone. A failure to start throws
    // std::system_error and leaves the helper empty.
    bool CreateThread(std::function<void()> body);
    // Waits for the held thread to end; false when none is held or the join failed
    // (the thread then stays held).
    bool CloseThread();
    // Gives the held thread up without joining it: it runs on by itself.
    void Detach();

private:
    std::mutex m_lock; // guards m_thread, never held while joining
    std::thread m_thread;
};

} // namespace QLCOMMON
