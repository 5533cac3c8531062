#pragma once
// The tray program's window on the service. It owns the notification icon,
// whose picture and tooltip follow the service's connection state, the
// balloons (failure, service stopped, update result, password expiry) and the
// copy of a balloon's text on a click, and the context menu with its commands.
// Once a second it asks whether the service runs, keeps the two pipes to the
// service open, reads the status broadcast and, after each new connection,
// queries the state and loads the settings. In a Remote Desktop session it
// keeps the remote-session probe's channel open (trying again each tick,
// since xrdp tells of no reconnect) and reads the viewer's answers while the
// service runs. Everything runs on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tray/IStatusView.h"
#include "tray/IconMgrParts.h"
#include "tray/RemoteSessionProbe.h"
#include "win-common/pipe/ConnectionStatus.h"
#include "win-common/util/Version.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class IconMgr : public IStatusView {
public:
    // The session event of an unlock.
    static constexpr int kSessionUnlock = 8;
    // Balloon lengths and their time on screen, and the tooltip's length.
    static constexpr std::size_t kTitleLength = 63;
    static constexpr std::size_t kBalloonLength = 255;
    static constexpr std::size_t kToolTipLength = 127;
    static constexpr int kBalloonMs = 10000;

    // quit ends the program's loop (after an update notice that asks for a restart).
    IconMgr(const QLCOMMON::Version& version, std::wstring serviceId, std::wstring programFolder,
            std::function<void()> quit, IconMgrParts parts = {});
    ~IconMgr() override;
    IconMgr(const IconMgr&) = delete;
    IconMgr& operator=(const IconMgr&) = delete;

    // Puts the grey icon into the notification area, without a tooltip; the
    // service counts as running until the first tick says otherwise. In a
    // remote session, opens the probe's channel and asks the viewer.
    void OnCreate();

    // The one-second poll.
    void OnTimer();

    // Connect and disconnect: true when the service took the request, false when
    // it refused it (as for a user without permission) or there is no pipe.
    // Throws QLCOMMON::Exception "#000-007" when the request cannot be written and
    // "#029-004" when no answer of its type comes; the request pipe is closed then.
    bool SendRequestAuthen();
    bool SendRequestLogout();
    // The service's three permission flags for this user; false (flags untouched)
    // without a clean answer with result 0.
    bool GetPermission(bool* first, bool* second, bool* third);

    bool ShowStatus(int32_t state, int32_t errorFlag, int32_t refNumber, const std::wstring& text,
                    int32_t oldPasswordPeriod, int32_t passwordChangedAt) override;
    void ShowPasswordNotice() override;
    // A restart hides the icon, closes the dialog or menu that is open and ends
    // the loop once they have returned; the window itself stays until the
    // program drops it after the loop.
    void OnUpdateResult(int32_t result, bool restart) override;

    // The user's acts on the icon: a right click, a click on a balloon.
    void OnContextMenu();
    void OnBalloonClick();
    // A command of the menu, by its id.
    void OnCommand(int command);
    // A session event; only the program's own session's count.
    void OnWtsSessionChange(int event, const std::string& session);

    // -1, or 1 once an update notice asked for the program to restart.
    int32_t RestartFlag() const { return m_restart; }
    const std::shared_ptr<QLCOMMON::NamedPipe>& RequestPipe() const { return m_request_pipe; }
    const std::shared_ptr<QLCOMMON::NamedPipe>& StatusPipe() const { return m_status_pipe; }
    int BalloonCode() const { return m_balloon_code; }
    // The connection state last shown; 0 until the first status arrives.
    int32_t State() const { return m_state; }
    const std::wstring& VersionText() const { return m_version_text; }
    // Above 0 while a dialog or the menu opened from the icon is open.
    int Busy() const { return m_busy; }
    const RemoteSessionProbe& Probe() const { return m_probe; }

private:
    template <class Request>
    bool Ask(uint32_t answerType);
    void ClosePipes();
    void OpenPipes();
    void ShowBalloon(int code, const std::wstring& text);
    void ClearBalloon();
    void SetToolTip(const std::wstring& text);
    void SetIcon(int icon);
    void WatchSessionLock();
    void ConnectProbe();
    void OnConnect();
    void OnDisconnect();
    void OnSettings();
    void OnCheckForUpdates();
    void OnShowErrorMessage();

    QLCOMMON::Version m_version;
    std::wstring m_version_text;
    std::wstring m_service_id;
    std::wstring m_program_folder;
    std::function<void()> m_quit;
    IconMgrParts m_parts;
    std::shared_ptr<QLCOMMON::NamedPipe> m_request_pipe;
    std::shared_ptr<QLCOMMON::NamedPipe> m_status_pipe;
    std::wstring m_status_pipe_name;
    std::wstring m_request_pipe_name;
    int32_t m_service_state = 0;
    int32_t m_state = QLCOMMON::ToWire(QLCOMMON::ConnectionStatus::Disconnected);
    int32_t m_error_flag = 0;
    int32_t m_ref_number = 0;
    int32_t m_old_password_period = 0;
    int32_t m_password_changed_at = 0;
    std::wstring m_last_text;
    std::wstring m_balloon_text;
    int m_balloon_code = 0;
    int m_busy = 0;
    std::string m_own_session;
    std::optional<bool> m_locked;
    bool m_remote = false;
    RemoteSessionProbe m_probe;
    int32_t m_restart = -1;
};

} // namespace QLAGENTGUI
