#include "win-common/messages/ProxyStatusText.h"

#include <cwchar>

#include "win-common/messages/MessageIds.h"
#include "win-common/messages/StrRes.h"
#include "win-common/text/WinFormat.h"

namespace QLCOMMON {

bool ProxyStatusText::IsShown(int64_t status)
{
    return status >= kFirstShown && status <= kLastShown;
}

std::optional<int32_t> ProxyStatusText::FromReport(const std::wstring& report)
{
    const wchar_t* begin = report.c_str();
    wchar_t* end = nullptr;
    // An out-of-range number reads as LONG_MIN or LONG_MAX, never a shown status.
    const long value = std::wcstol(begin, &end, 10);
    if (end == begin || !IsShown(value)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

QLException ProxyStatusText::Failure(const ProxyInfo& proxy, int32_t status)
{
    const wchar_t* text = GetMessageString(TEXTID_PROXY_STATUS);
    return QLException(TEXTID_PROXY_STATUS, WinFormat::Format(text != nullptr ? text : L"", proxy.GetHost(),
                                                              proxy.GetPort(), status, status));
}

} // namespace QLCOMMON
