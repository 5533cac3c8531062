#pragma once
// What the message dialog hands to the desktop: opening a link, the notice
// after a copy, and the sources of the diagnostics text. The program uses the
// system's; tests replace them (on the UI thread, before a dialog is shown).

#include <QUrl>
#include <functional>
#include <string>

#include "tray/DiagnosticsSources.h"

class QWidget;

namespace QLAGENTGUI {

struct MessageDlgServices {
    std::function<void(const QUrl&)> openLink;
    // A modal information notice owned by the dialog.
    std::function<void(QWidget* owner, const std::wstring& caption, const std::wstring& text)> notifyCopied;
    std::function<DiagnosticsSources()> diagnosticsSources;

    // The services in use; the system's until replaced.
    static MessageDlgServices& Current();
    static MessageDlgServices System();
};

} // namespace QLAGENTGUI
