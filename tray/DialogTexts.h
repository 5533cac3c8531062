#pragma once
// The texts of the settings dialogs' controls, English and Japanese, by the
// dialog's id and the control's id: 0 for the caption, ids from 9001 for the
// labels and group boxes that have no id of their own.

#include <string>

namespace QLAGENTGUI {

class DialogTexts {
public:
    static constexpr int kSettings = 133;
    static constexpr int kAdvanced = 134;
    static constexpr int kReconnect = 140;
    static constexpr int kProxyError = 142;
    static constexpr int kCaption = 0;

    // The text in the program's language (QLCOMMON::StrRes::s_uiLanguage);
    // empty for an unknown pair.
    static std::wstring Get(int dialog, int control);
};

} // namespace QLAGENTGUI
