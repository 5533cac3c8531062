/*
 * Wraps QSystemTrayIcon behind the tray interface. Calls go straight through to Qt, while Qt's two
 * signals come back through handlers that SetHandlers() stores. The lambdas look the handlers up
 * when a signal arrives, so they may be set or replaced at any time after construction, and an
 * empty one is ignored.
 */
#include "tray/QtTrayIcon.h"

#include "win-common/log/Log.h"
#include "win-common/log/LogRecord.h"

namespace QLAGENTGUI {

QtTrayIcon::QtTrayIcon(std::array<QIcon, 3> icons) : m_icons(std::move(icons))
{
    QObject::connect(&m_tray, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only the context-menu request is passed on; plain, double and middle clicks do nothing.
        if (reason == QSystemTrayIcon::Context && m_on_context_menu) {
            m_on_context_menu();
        }
    });
    QObject::connect(&m_tray, &QSystemTrayIcon::messageClicked, [this] {
        if (m_on_balloon_click) {
            m_on_balloon_click();
        }
    });
}

const QIcon& QtTrayIcon::Picture(int icon) const
{
    // An index outside 0 to 2 falls back to the disconnected picture, so the array is never read
    // out of bounds.
    return m_icons[static_cast<std::size_t>(icon >= 0 && icon < 3 ? icon : kDisconnected)];
}

void QtTrayIcon::Show(int icon)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // The program goes on: the icon appears when a tray host starts.
        QLCOMMON::Log(QLCOMMON::LOG_WARNING, QLCOMMON::LogRecord("No notification area on this desktop."));
    }
    // The picture is set before show(), because Qt warns about a tray icon shown without one.
    m_tray.setIcon(Picture(icon));
    m_tray.show();
    QLCOMMON::Log(QLCOMMON::LOG_DEBUG, QLCOMMON::LogRecord("Notification icon shown."));
}

void QtTrayIcon::Hide()
{
    m_tray.hide();
}

void QtTrayIcon::SetIcon(int icon)
{
    m_tray.setIcon(Picture(icon));
}

void QtTrayIcon::SetToolTip(const std::wstring& text)
{
    m_tray.setToolTip(QString::fromStdWString(text));
}

void QtTrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs)
{
    m_tray.showMessage(QString::fromStdWString(title), QString::fromStdWString(text), QSystemTrayIcon::NoIcon,
                       timeoutMs);
}

void QtTrayIcon::SetHandlers(std::function<void()> onContextMenu, std::function<void()> onBalloonClick)
{
    m_on_context_menu = std::move(onContextMenu);
    m_on_balloon_click = std::move(onBalloonClick);
}

} // namespace QLAGENTGUI
