/*
 * Supplies the message dialog's outside actions as replaceable functions. Current() keeps one
 * shared set, filled from System() on first use, and hands out a reference, so replacing a member
 * through it changes what later callers get.
 */
#include "tray/MessageDlgServices.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QString>

namespace QLAGENTGUI {

MessageDlgServices& MessageDlgServices::Current()
{
    static MessageDlgServices services = System();
    return services;
}

MessageDlgServices MessageDlgServices::System()
{
    MessageDlgServices services;
    services.openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.notifyCopied = [](QWidget* owner, const std::wstring& caption, const std::wstring& text) {
        QMessageBox box(QMessageBox::Information, QString::fromStdWString(caption), QString::fromStdWString(text),
                        QMessageBox::Ok, owner);
        // Set so that Qt does not guess the format and render markup in the text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    services.diagnosticsSources = [] { return DiagnosticsSources::System(); };
    return services;
}

} // namespace QLAGENTGUI
