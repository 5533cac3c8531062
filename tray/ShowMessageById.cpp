#include "tray/ShowMessageById.h"

#include "tray/BrandName.h"
#include "tray/MessageDlg.h"
#include "tray/TrayStrings.h"
#include "win-common/log/Log.h"

namespace QLAGENTGUI {

int ShowMessageById(QWidget* owner, int id, unsigned int type)
{
    if (!TrayStrings::Has(id)) {
        QLCOMMON::Log(QLCOMMON::LOG_WARNING,
                      QLCOMMON::LogRecord("No text for the message.").Add(L"id", static_cast<int64_t>(id)));
        return -1;
    }
    // The Japanese product name is the dialog's to put in.
    const std::wstring text = QLCOMMON::ReplaceBrandNames(TrayStrings::Get(id), false);
    return QLCOMMON::MessageDlg::Show(owner, text, id, type);
}

} // namespace QLAGENTGUI
