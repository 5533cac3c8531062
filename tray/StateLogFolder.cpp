#include "tray/StateLogFolder.h"

#include <stdexcept>

#include "tray/StateFolder.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

std::wstring StateLogFolder::LogFolder() const
{
    const std::optional<QLPLATFORM::PrivateTempFolder> folder = StateFolder::Prepare();
    if (!folder) {
        return {};
    }
    return QLCOMMON::StringUtils::StringToWstring(folder->Path());
}

} // namespace QLAGENTGUI
