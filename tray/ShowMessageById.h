#pragma once
// Shows a text of the tray's string table in the message dialog.

#include <string>

class QWidget;

namespace QLAGENTGUI {

// The text of the id in the program's language with the product name in
// place of "%BRAND_NAME%", shown with the id as its code; the result of
// QLCOMMON::MessageDlg::Show (the button's id, or -1). An id without a text
// shows nothing and gives -1.
int ShowMessageById(QWidget* owner, int id, unsigned int type);

} // namespace QLAGENTGUI
