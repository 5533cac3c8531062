#pragma once
// An icon window as the tray program makes it, on the offscreen platform, with
// a recording icon, a scripted service probe and session, a clock the test
// sets and a settings object the test reads; English texts and the program's
// own version.

#include <memory>

#include "tests/support/OffscreenApplication.h"
#include "tests/support/RecordingTrayIcon.h"
#include "tests/support/ScriptedServiceProbe.h"
#include "tests/support/ScriptedSessionLock.h"
#include "tray/IconMgr.h"
#include "tray/MessageDlg.h"
#include "tray/SettingHandlerGui.h"
#include "win-common/messages/StrRes.h"
#include "win-common/util/Version.h"

namespace QLTEST {

struct TrayIconRig {
    std::shared_ptr<RecordingTrayIcon> icon = std::make_shared<RecordingTrayIcon>();
    std::shared_ptr<ScriptedServiceProbe> probe = std::make_shared<ScriptedServiceProbe>();
    std::shared_ptr<ScriptedSessionLock> session = std::make_shared<ScriptedSessionLock>();
    std::shared_ptr<QLAGENTGUI::SettingHandlerGui> settings = std::make_shared<QLAGENTGUI::SettingHandlerGui>();
    int64_t now100ns = 0;
    int quits = 0;
    // Whether a modal dialog was still open when the loop was asked to end.
    bool modalAtQuit = false;

    // parts: what the test sets beyond the recorders (menu, settings).
    std::unique_ptr<QLAGENTGUI::IconMgr> Make(QLAGENTGUI::IconMgrParts parts = {})
    {
        OffscreenApplication();
        QLCOMMON::MessageDlg::s_appKind = 2;
        QLCOMMON::StrRes::s_uiLanguage = 0;
        parts.trayIcon = icon;
        parts.serviceProbe = probe;
        parts.sessionLock = session;
        parts.settings = settings;
        parts.now100ns = [this] { return now100ns; };
        QLCOMMON::Version version;
        version.Init();
        auto window = std::make_unique<QLAGENTGUI::IconMgr>(
            version, L"", L"",
            [this] {
                ++quits;
                modalAtQuit = QApplication::activeModalWidget() != nullptr;
            },
            std::move(parts));
        window->OnCreate();
        return window;
    }
};

} // namespace QLTEST
