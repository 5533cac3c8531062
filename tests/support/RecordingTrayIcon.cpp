#include "tests/support/RecordingTrayIcon.h"

namespace QLTEST {

void RecordingTrayIcon::Show(int icon)
{
    shown = true;
    this->icon = icon;
}

void RecordingTrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs)
{
    balloons.push_back({title, text, timeoutMs});
}

void RecordingTrayIcon::SetHandlers(std::function<void()> onContextMenu, std::function<void()> onBalloonClick)
{
    m_on_context_menu = std::move(onContextMenu);
    m_on_balloon_click = std::move(onBalloonClick);
}

void RecordingTrayIcon::RightClick() const
{
    if (m_on_context_menu) {
        m_on_context_menu();
    }
}

void RecordingTrayIcon::ClickBalloon() const
{
    if (m_on_balloon_click) {
        m_on_balloon_click();
    }
}

} // namespace QLTEST
