#pragma once
#include <string_view>

namespace QLAGENTGUI {

// The character rule of the account and proxy fields: true when every
// character is printable ASCII (U+0020 to U+007E) or one of tab, line feed,
// vertical tab, form feed and carriage return. The empty text is printable.
bool IsPrintableText(std::wstring_view text);

} // namespace QLAGENTGUI
