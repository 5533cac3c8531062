#pragma once
// What the message dialog hands to the desktop: opening a link, the notice
// after a copy, and the sources of the diagnostics text; and the settings it
// quotes. The program uses the system's and sets its settings at start-up;
// tests replace them (on the UI thread, before a dialog is shown).

#include <QUrl>
#include <functional>
#include <memory>
#include <string>

#include "tray/DiagnosticsSources.h"

class QWidget;

namespace QLCOMMON {
class SettingCommon;
}

namespace QLAGENTGUI {

struct MessageDlgServices {
    std::function<void(const QUrl&)> openLink;
    // A modal information notice owned by the dialog.
    std::function<void(QWidget* owner, const std::wstring& caption, const std::wstring& text)> notifyCopied;
    std::function<DiagnosticsSources()> diagnosticsSources;
    // The settings as the service last sent them: the reference line names
    // their user, the diagnostics text quotes them; none: no user is named
    // and nothing is copied.
    std::shared_ptr<QLCOMMON::SettingCommon> settings;

    // The services in use; the system's until replaced.
    static MessageDlgServices& Current();
    static MessageDlgServices System();
};

} // namespace QLAGENTGUI
