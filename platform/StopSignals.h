#pragma once
// The stop control of the service programs: SIGTERM and SIGINT are blocked in
// every thread and taken on one watcher thread of their own, which hands each
// to a handler as ordinary code (nothing runs inside a signal handler).

#include <functional>
#include <thread>

#include "platform/UniqueFd.h"

namespace QLPLATFORM {

class StopSignals {
public:
    using Handler = std::function<void(int signalNumber)>;

    // Blocks SIGTERM and SIGINT in the calling thread; threads made afterwards
    // inherit that. Called on the main thread before any other thread exists,
    // so that no thread is left where the default action would end the process.
    static bool Block();

    // Starts the watcher thread (the signals must be blocked already). The
    // handler runs on that thread, once for each signal taken.
    explicit StopSignals(Handler handler);
    // Ends and joins the watcher thread; the signals stay blocked.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the watcher could not be set up: then no signal is taken.
    bool IsWatching() const { return m_thread.joinable(); }

private:
    void Watch();

    Handler m_handler;
    UniqueFd m_signals;
    UniqueFd m_wake;
    std::thread m_thread;
};

} // namespace QLPLATFORM
