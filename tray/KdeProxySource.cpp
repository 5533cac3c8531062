#include "tray/KdeProxySource.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string ConfigFile()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + "/kioslaverc";
    }
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) + "/.config/kioslaverc" : std::string();
}

} // namespace

KdeProxySource::KdeProxySource() : m_file(ConfigFile())
{
}

KdeProxySource::KdeProxySource(std::string file) : m_file(std::move(file))
{
}

std::string KdeProxySource::ServerOf(std::string value)
{
    value = Trimmed(value);
    if (const std::size_t scheme = value.find("://"); scheme != std::string::npos) {
        value.erase(0, scheme + 3);
    }
    if (const std::size_t blank = value.rfind(' '); blank != std::string::npos) {
        value = Trimmed(value.substr(0, blank)) + ":" + Trimmed(value.substr(blank + 1));
    }
    if (const std::size_t path = value.find('/'); path != std::string::npos) {
        value.erase(path);
    }
    return value;
}

std::optional<InternetProxyValues> KdeProxySource::Read() const
{
    std::ifstream file(m_file);
    std::map<std::string, std::string> entries;
    bool inGroup = false;
    std::string line;
    while (std::getline(file, line)) {
        line = Trimmed(line);
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Proxy Settings]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos) {
            entries[Trimmed(line.substr(0, equals))] = Trimmed(line.substr(equals + 1));
        }
    }
    const auto type = entries.find("ProxyType");
    if (type == entries.end() || type->second == "4") {
        return std::nullopt;
    }
    InternetProxyValues values;
    values.proxyEnable = type->second == "1" ? 1 : 0;
    if (type->second == "2") {
        values.autoConfigUrl = QLCOMMON::StringUtils::StringToWstring(entries["Proxy Config Script"]);
    }
    if (type->second == "1") {
        std::string server = ServerOf(entries["httpProxy"]);
        if (server.empty()) {
            server = ServerOf(entries["httpsProxy"]);
        }
        values.proxyServer = QLCOMMON::StringUtils::StringToWstring(server);
        std::string exceptions = entries["NoProxyFor"];
        for (char& c : exceptions) {
            c = c == ',' ? ';' : c;
        }
        values.proxyOverride = QLCOMMON::StringUtils::StringToWstring(exceptions);
    }
    return values;
}

} // namespace QLAGENTGUI
