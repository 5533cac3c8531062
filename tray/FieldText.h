#pragma once
// The character rules of the settings dialogs' one-line fields. Every field
// ends up as one line of the service's settings file, so a line break or any
// other control character there would split or spoil it: the fields refuse
// them, beyond the printable rule of IsPrintableText, which lets tabs and line
// breaks through.

#include <string_view>

namespace QLAGENTGUI {

class FieldText {
public:
    // The account and proxy fields: printable ASCII, U+0020 to U+007E only.
    static bool IsSingleLinePrintable(std::wstring_view text);
    // The names: any character but the C0 and C1 controls and DEL.
    static bool HasControlCharacter(std::wstring_view text);
};

} // namespace QLAGENTGUI
