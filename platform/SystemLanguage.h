#pragma once
// The system's default language as a Windows LANGID, in place of
// GetSystemDefaultLangID. The system locale is the LANG of /etc/locale.conf or
// /etc/default/locale (the machine's setting, not the user's); only when
// neither names one does the process environment count (LC_ALL, LC_MESSAGES,
// LANG, first one set). A locale that starts with "ja" is Japanese, every
// other one US English: the programs tell only these two apart.
//
// Never calls setlocale: the service must keep the "C" number formats.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace QLPLATFORM {

class SystemLanguage {
public:
    static constexpr uint16_t LANGID_ENGLISH_US = 1033;
    static constexpr uint16_t LANGID_JAPANESE = 1041;

    // Returns the value of an environment variable, or null when it is unset.
    using EnvReader = std::function<const char*(const char*)>;

    // etcFolder holds locale.conf and default/locale; tests point it at a
    // temporary folder and pass their own environment.
    explicit SystemLanguage(std::string etcFolder = "/etc", EnvReader env = nullptr);
    virtual ~SystemLanguage() = default;

    virtual uint16_t GetDefaultLangId() const;

    // The instance the programs ask; replaced only during start-up.
    static std::shared_ptr<const SystemLanguage> Current();
    static void SetCurrent(std::shared_ptr<const SystemLanguage> language);

private:
    std::string SystemLocale() const;

    std::string m_etc_folder;
    EnvReader m_env;
};

} // namespace QLPLATFORM
