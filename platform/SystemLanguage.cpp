#include "platform/SystemLanguage.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>

namespace QLPLATFORM {
namespace {

// A locale file is a few lines; anything beyond this is not one.
constexpr std::streamsize kMaxLocaleFileBytes = 64L * 1024;

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Unquote(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of LANG in a shell-style assignment file, or empty.
std::string ReadLang(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    std::string content(static_cast<size_t>(kMaxLocaleFileBytes), '\0');
    file.read(content.data(), kMaxLocaleFileBytes);
    content.resize(static_cast<size_t>(file.gcount()));

    std::string lang;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string line = Trim(content.substr(start, end - start));
        start = end + 1;
        if (line.rfind("LANG=", 0) == 0) {
            lang = Unquote(Trim(line.substr(5))); // the last assignment wins, as in a shell
        }
    }
    return lang;
}

std::mutex g_currentLock;
std::shared_ptr<const SystemLanguage> g_current;

} // namespace

SystemLanguage::SystemLanguage(std::string etcFolder, EnvReader env)
    : m_etc_folder(std::move(etcFolder)),
      m_env(env ? std::move(env)
                : EnvReader([](const char* name) { return static_cast<const char*>(std::getenv(name)); }))
{
}

std::string SystemLanguage::SystemLocale() const
{
    for (const char* file : {"/locale.conf", "/default/locale"}) {
        std::string lang = ReadLang(m_etc_folder + file);
        if (!lang.empty()) {
            return lang;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = m_env(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

uint16_t SystemLanguage::GetDefaultLangId() const
{
    return SystemLocale().rfind("ja", 0) == 0 ? LANGID_JAPANESE : LANGID_ENGLISH_US;
}

std::shared_ptr<const SystemLanguage> SystemLanguage::Current()
{
    std::lock_guard guard(g_currentLock);
    if (!g_current) {
        g_current = std::make_shared<const SystemLanguage>();
    }
    return g_current;
}

void SystemLanguage::SetCurrent(std::shared_ptr<const SystemLanguage> language)
{
    std::lock_guard guard(g_currentLock);
    g_current = std::move(language);
}

} // namespace QLPLATFORM
