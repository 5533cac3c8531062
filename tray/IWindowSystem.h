#pragma once

#include <cstdint>
#include <optional>

namespace QLAGENTGUI {

// The desktop's windows as the window optimiser sees them: which one is in
// the foreground, what kind of window it is, and a request to maximise it.
class IWindowSystem {
public:
    using Window = uint32_t;

    // What a window is, as its properties say.
    struct Facts {
        // An ordinary top-level window (not a dialog, menu, dock, ...).
        bool normal = false;
        // It belongs to another window (a dialog of it, for one).
        bool transient = false;
        // The window manager lets it be maximised (or does not say).
        bool maximizable = false;
    };

    virtual ~IWindowSystem() = default;
    // Whether windows can be told apart and maximised here; false without an
    // X display, and on Wayland.
    virtual bool Available() = 0;
    // The foreground window; 0 for none.
    virtual Window ActiveWindow() = 0;
    // None when the window cannot be read (it went away, for one).
    virtual std::optional<Facts> Describe(Window window) = 0;
    // Asks the window manager to maximise the window.
    virtual void Maximize(Window window) = 0;
};

} // namespace QLAGENTGUI
