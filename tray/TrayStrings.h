#pragma once
// The tray program's own texts, English and Japanese, by id: the icon window's
// tooltips and balloons, the dialogs' messages, the message dialog's labels and
// the words of the diagnostics text.

#include <string>

namespace QLAGENTGUI {

class TrayStrings {
public:
    // Ids that the code names; the other texts are asked for by their number.
    static constexpr int kProxyNotConfigured = 16;
    static constexpr int kApplyFailed = 32;
    static constexpr int kSaveFailed = 42;
    static constexpr int kPortWrong = 52;
    static constexpr int kNoPermission = 62;
    static constexpr int kHostBlank = 92;
    static constexpr int kCheckForUpdates = 122;
    static constexpr int kScriptBlank = 152;

    // The text in the program's language (QLCOMMON::StrRes::s_uiLanguage), or
    // English when the id has no Japanese text; empty for an unknown id.
    static std::wstring Get(int id);
    // language: 0 English, 1 Japanese.
    static std::wstring Get(int id, int language);
    static bool Has(int id);
};

} // namespace QLAGENTGUI
