#include "tray/FieldText.h"

#include <algorithm>

#include "tray/IsPrintableText.h"

namespace QLAGENTGUI {

bool FieldText::IsSingleLinePrintable(std::wstring_view text)
{
    return IsPrintableText(text) && !HasControlCharacter(text);
}

bool FieldText::HasControlCharacter(std::wstring_view text)
{
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

} // namespace QLAGENTGUI
