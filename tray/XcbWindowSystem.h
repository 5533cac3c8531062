#pragma once
// The windows of an X display, through xcb and the window manager's EWMH
// properties: the foreground window is the root's _NET_ACTIVE_WINDOW; a window
// is ordinary when its _NET_WM_WINDOW_TYPE names the normal type first (or it
// has none), transient with WM_TRANSIENT_FOR, and may be maximised unless its
// _NET_WM_ALLOWED_ACTIONS lack one of the two maximise actions; maximising is
// the _NET_WM_STATE request to the window manager. One connection of its own,
// made on first use and again after it broke.

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "tray/IWindowSystem.h"

namespace QLAGENTGUI {

class XcbWindowSystem : public IWindowSystem {
public:
    // The X display of the program's desktop session; empty on Wayland and
    // without a display.
    static std::string SessionDisplay();

    // display: the X display's name; empty: none (never available).
    explicit XcbWindowSystem(std::string display);

    bool Available() override;
    Window ActiveWindow() override;
    std::optional<Facts> Describe(Window window) override;
    void Maximize(Window window) override;

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    enum AtomId {
        kActiveWindow,
        kWindowType,
        kWindowTypeNormal,
        kAllowedActions,
        kActionMaximizeHorz,
        kActionMaximizeVert,
        kState,
        kStateMaximizedHorz,
        kStateMaximizedVert,
        kAtomCount
    };
    struct Property {
        bool present = false;
        std::vector<uint32_t> values;
    };

    xcb_connection_t* Connection();
    // None when the window cannot be read.
    std::optional<Property> Read(xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

    std::string m_display;
    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_atoms[kAtomCount] = {};
};

} // namespace QLAGENTGUI
