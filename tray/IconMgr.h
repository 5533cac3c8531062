#pragma once
// The tray program's window on the service: once a second it keeps the two
// pipes to the service open, reads the status broadcast and, after each new
// connection, queries the state and loads the settings; it also makes the
// requests of the menu. What it shows goes to the log for now.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tray/IStatusView.h"
#include "win-common/util/Version.h"

namespace QLCOMMON {
class NamedPipe;
}

namespace QLAGENTGUI {

class IconMgr : public IStatusView {
public:
    // quit ends the program's loop (after an update notice that asks for a restart).
    IconMgr(const QLCOMMON::Version& version, std::wstring serviceId, std::wstring programFolder,
            std::function<void()> quit);
    ~IconMgr() override;
    IconMgr(const IconMgr&) = delete;
    IconMgr& operator=(const IconMgr&) = delete;

    // The one window of the program while it exists.
    static IconMgr* s_instance;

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
    void OnUpdateResult(int32_t result, bool restart) override;

    // -1, or 1 once an update notice asked for the program to restart.
    int32_t RestartFlag() const { return m_restart; }
    const std::shared_ptr<QLCOMMON::NamedPipe>& RequestPipe() const { return m_request_pipe; }

private:
    template <class Request>
    bool Ask(uint32_t answerType);
    void ClosePipes();

    QLCOMMON::Version m_version;
    std::wstring m_service_id;
    std::wstring m_program_folder;
    std::function<void()> m_quit;
    std::shared_ptr<QLCOMMON::NamedPipe> m_request_pipe;
    std::shared_ptr<QLCOMMON::NamedPipe> m_status_pipe;
    int32_t m_state = 0;
    int32_t m_error_flag = 0;
    int32_t m_ref_number = 0;
    int32_t m_old_password_period = 0;
    int32_t m_password_changed_at = 0;
    std::wstring m_last_text;
    int32_t m_restart = -1;
};

} // namespace QLAGENTGUI
