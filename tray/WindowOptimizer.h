#pragma once
// Fits the windows of a remote session to a viewer without an external
// display: while it runs, every ordinary top-level window that comes to the
// foreground is maximised once, checked every 100 ms on the UI thread. A
// window that stays in the foreground is not maximised again, so the user may
// restore it; it is maximised again when it comes back after another window.
// Dialogs, transient windows and windows the window manager will not
// maximise are left alone. The lower caption height of the Windows agent has
// no counterpart here: the first start logs that it is not done.

#include <chrono>
#include <memory>

#include "tray/IWindowSystem.h"

class QTimer;

namespace QLAGENTGUI {

class WindowOptimizer {
public:
    static constexpr std::chrono::milliseconds kPeriod{100};

    // windows: none, or one not available, makes Start log that the desktop
    // is not supported and do nothing more.
    explicit WindowOptimizer(std::shared_ptr<IWindowSystem> windows);
    ~WindowOptimizer();
    WindowOptimizer(const WindowOptimizer&) = delete;
    WindowOptimizer& operator=(const WindowOptimizer&) = delete;

    // Starts the check; nothing while it runs.
    void Start();
    // Stops the check; nothing while it is stopped.
    void Stop();
    bool IsRunning() const;

    // One check: maximises the foreground window when it is new there and
    // an ordinary top-level window.
    void TimerProc();

private:
    std::shared_ptr<IWindowSystem> m_windows;
    std::unique_ptr<QTimer> m_timer;
    IWindowSystem::Window m_last_foreground = 0;
    bool m_caption_logged = false;
};

} // namespace QLAGENTGUI
