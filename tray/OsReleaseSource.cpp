/*
 * Returns the version text from GetOSInfo as a wide string, or an empty one when that call fails.
 */
#include "tray/OsReleaseSource.h"

#include <stdexcept>

#include "win-common/system/SystemFacts.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

std::wstring OsReleaseSource::OsVersionText() const
{
    std::string type;
    std::string version;
    if (!QLCOMMON::GetOSInfo(type, version)) {
        return {};
    }
    return QLCOMMON::StringUtils::StringToWstring(version);
}

} // namespace QLAGENTGUI
