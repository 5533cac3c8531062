#pragma once
// The built-in localised texts and the language choice of both programs.

#include <array>
#include <cstdint>
#include <string>

namespace QLCOMMON {

class StrRes {
public:
    virtual ~StrRes() = default;

    // The one instance, whose fields choose the text of GetMessageString.
    // Both are set once during start-up, before other threads run.
    static StrRes& Instance();

    int32_t languageIndex = 0; // 0 English, 1 Japanese
    int32_t variant = 0;       // 1 in the service: the texts name its product

    // Language of GetString: 0 English, 1 Japanese.
    static uint16_t s_uiLanguage;

    // The short text of the id in the language s_uiLanguage; empty for an
    // unknown id.
    static std::wstring GetString(int id);

    // Sets index to the position of the candidate LANGID that equals the
    // system's default language, or to 0 when none does. Always true.
    static bool SelectLanguage(const std::array<uint16_t, 2>& candidates, uint16_t& index);

private:
    StrRes() = default;
};

// The text of a message id in the language and variant of StrRes::Instance(),
// or null for an unknown id. The text lives as long as the process.
const wchar_t* GetMessageString(int id);

} // namespace QLCOMMON
