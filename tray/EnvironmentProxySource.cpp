#include "tray/EnvironmentProxySource.h"

#include <fstream>

#include "win-common/text/StringUtils.h"

extern char** environ;

namespace QLAGENTGUI {

namespace {

// "http://user:secret@host:3128/" gives "host:3128": the Internet Options keep
// no scheme and no path, and a password never reaches the support desk.
std::string HostAndPort(std::string value)
{
    if (const std::size_t scheme = value.find("://"); scheme != std::string::npos) {
        value.erase(0, scheme + 3);
    }
    // The user part first: a password may hold a "/" of its own.
    if (const std::size_t user = value.rfind('@'); user != std::string::npos) {
        value.erase(0, user + 1);
    }
    if (const std::size_t path = value.find('/'); path != std::string::npos) {
        value.erase(path);
    }
    return value;
}

std::string Variable(const std::map<std::string, std::string>& variables, const std::string& lower,
                     const std::string& upper)
{
    for (const std::string* name : {&lower, &upper}) {
        if (const auto found = variables.find(*name); found != variables.end() && !found->second.empty()) {
            return HostAndPort(found->second);
        }
    }
    return {};
}

} // namespace

EnvironmentProxySource::EnvironmentProxySource() : m_machine_file("/etc/environment")
{
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (const std::size_t equals = text.find('='); equals != std::string::npos) {
            m_environment.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
    }
}

EnvironmentProxySource::EnvironmentProxySource(std::map<std::string, std::string> environment, std::string machineFile)
    : m_environment(std::move(environment)), m_machine_file(std::move(machineFile))
{
}

std::wstring EnvironmentProxySource::ProxyServerText(const std::map<std::string, std::string>& variables)
{
    const struct {
        const char* scheme;
        const char* lower;
        const char* upper;
    } kSchemes[] = {{"http", "http_proxy", "HTTP_PROXY"},
                    {"https", "https_proxy", "HTTPS_PROXY"},
                    {"ftp", "ftp_proxy", "FTP_PROXY"},
                    {"socks", "all_proxy", "ALL_PROXY"}};
    std::string text;
    for (const auto& scheme : kSchemes) {
        const std::string value = Variable(variables, scheme.lower, scheme.upper);
        if (value.empty()) {
            continue;
        }
        text += (text.empty() ? "" : ";") + std::string(scheme.scheme) + "=" + value;
    }
    return QLCOMMON::StringUtils::StringToWstring(text);
}

InternetProxyValues EnvironmentProxySource::UserProxy() const
{
    InternetProxyValues values;
    const std::wstring server = ProxyServerText(m_environment);
    values.proxyEnable = server.empty() ? 0 : 1;
    if (!server.empty()) {
        values.proxyServer = server;
    }
    return values;
}

std::optional<std::wstring> EnvironmentProxySource::MachineProxy() const
{
    std::ifstream file(m_machine_file);
    std::map<std::string, std::string> variables;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // pam_env's file may quote its values.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        variables[line.substr(0, equals)] = value;
    }
    std::wstring server = ProxyServerText(variables);
    if (server.empty()) {
        return std::nullopt;
    }
    return server;
}

} // namespace QLAGENTGUI
