#pragma once
// A notification icon that writes down what the icon window shows on it, and
// lets the test do what a user does with it (right click, balloon click).

#include <optional>
#include <string>
#include <vector>

#include "tray/ITrayIcon.h"

namespace QLTEST {

class RecordingTrayIcon : public QLAGENTGUI::ITrayIcon {
public:
    struct Balloon {
        std::wstring title;
        std::wstring text;
        int timeoutMs = 0;
    };

    void Show(int icon) override;
    void Hide() override { shown = false; }
    void SetIcon(int icon) override { this->icon = icon; }
    void SetToolTip(const std::wstring& text) override { toolTip = text; }
    void ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) override;
    void SetHandlers(std::function<void()> onContextMenu, std::function<void()> onBalloonClick) override;

    void RightClick() const;
    void ClickBalloon() const;

    bool shown = false;
    int icon = -1;
    std::optional<std::wstring> toolTip;
    std::vector<Balloon> balloons;

private:
    std::function<void()> m_on_context_menu;
    std::function<void()> m_on_balloon_click;
};

} // namespace QLTEST
