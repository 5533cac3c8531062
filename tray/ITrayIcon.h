#pragma once
// The program's icon in the desktop's notification area: its picture, its
// tooltip, its balloons, and the two things the user does with it (a right
// click and a click on a balloon). The program uses the desktop's; tests use
// a recorder.

#include <functional>
#include <string>

namespace QLAGENTGUI {

class ITrayIcon {
public:
    // The pictures, by index.
    static constexpr int kDisconnected = 0;
    static constexpr int kError = 1;
    static constexpr int kConnected = 2;

    virtual ~ITrayIcon() = default;

    // Puts the icon into the notification area (again) with the picture given.
    virtual void Show(int icon) = 0;
    // Takes it out.
    virtual void Hide() = 0;
    virtual void SetIcon(int icon) = 0;
    virtual void SetToolTip(const std::wstring& text) = 0;
    // A balloon; an empty title and text take away the one shown.
    virtual void ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) = 0;
    // Called on the UI thread: a right click on the icon, a click on a balloon.
    virtual void SetHandlers(std::function<void()> onContextMenu, std::function<void()> onBalloonClick) = 0;
};

} // namespace QLAGENTGUI
