#pragma once
// The notification icon on the desktop's tray (XEmbed or StatusNotifierItem
// hosts) through QSystemTrayIcon. No context menu is given to Qt: the icon
// window builds its own on every right click.

#include <QIcon>
#include <QSystemTrayIcon>
#include <array>

#include "tray/ITrayIcon.h"

namespace QLAGENTGUI {

class QtTrayIcon : public ITrayIcon {
public:
    explicit QtTrayIcon(std::array<QIcon, 3> icons);

    void Show(int icon) override;
    void Hide() override;
    void SetIcon(int icon) override;
    void SetToolTip(const std::wstring& text) override;
    void ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) override;
    void SetHandlers(std::function<void()> onContextMenu, std::function<void()> onBalloonClick) override;

private:
    const QIcon& Picture(int icon) const;

    std::array<QIcon, 3> m_icons;
    QSystemTrayIcon m_tray;
    std::function<void()> m_on_context_menu;
    std::function<void()> m_on_balloon_click;
};

} // namespace QLAGENTGUI
