#include "tray/IsPrintableText.h"

#include <algorithm>

namespace QLAGENTGUI {

bool IsPrintableText(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](wchar_t c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x09 && c <= 0x0D); });
}

} // namespace QLAGENTGUI
