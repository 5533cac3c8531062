#include "platform/XrdpConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/AsciiText.h"
#include "platform/FileReader.h"

namespace QLPLATFORM {

namespace {

constexpr size_t kMaxIniBytes = 1024UL * 1024;
constexpr uint16_t kXrdpDefaultPort = 3389;

std::optional<uint16_t> PortNumber(const std::string& digits)
{
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    const int port = std::stoi(digits);
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(port);
}

// One entry of xrdp's port list: "3389", "tcp://.:3389", "tcp6://:3389",
// "127.0.0.1:3389", "{::1}:3389" (also written "[::]:3389"), "unix://..." or
// "vsock://cid:port". A bare
// number is a vsock port when use_vsock is on.
std::optional<uint16_t> TcpPort(std::string entry, bool useVsock)
{
    if (AsciiText::StartsWithNoCase(entry, "unix://") || AsciiText::StartsWithNoCase(entry, "vsock://")) {
        return std::nullopt;
    }
    bool explicitTcp = false;
    for (const std::string scheme : {"tcp://", "tcp6://"}) {
        if (AsciiText::StartsWithNoCase(entry, scheme)) {
            entry.erase(0, scheme.size());
            explicitTcp = true;
        }
    }
    const size_t colon = entry.rfind(':');
    if (colon == std::string::npos) {
        return (useVsock && !explicitTcp) ? std::nullopt : PortNumber(entry);
    }
    return PortNumber(entry.substr(colon + 1));
}

bool IsTrue(const std::string& value)
{
    const std::string v = AsciiText::Lower(value);
    return v == "true" || v == "yes" || v == "1";
}

} // namespace

XrdpConfig::XrdpConfig(std::string etcFolder) : m_path(std::move(etcFolder) + "/xrdp/xrdp.ini")
{
}

bool XrdpConfig::Installed() const
{
    struct stat info {};
    return stat(m_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<uint16_t> XrdpConfig::ListenPort() const
{
    std::string text;
    int error = 0;
    if (FileReader::Read(m_path, kMaxIniBytes, false, &text, &error) != FileReader::Result::Read) {
        return std::nullopt;
    }
    return ListenPortIn(text);
}

std::optional<uint16_t> XrdpConfig::ListenPortIn(const std::string& ini)
{
    bool inGlobals = false;
    std::string ports;
    bool portSet = false;
    bool useVsock = false;
    for (const std::string& raw : AsciiText::Lines(ini)) {
        const std::string line = AsciiText::Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            inGlobals = AsciiText::EqualNoCase(line, "[globals]");
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGlobals || equals == std::string::npos) {
            continue;
        }
        const std::string key = AsciiText::Lower(AsciiText::Trim(line.substr(0, equals)));
        const std::string value = AsciiText::Trim(line.substr(equals + 1));
        if (key == "port") {
            ports = value;
            portSet = true;
        } else if (key == "use_vsock") {
            useVsock = IsTrue(value);
        }
    }
    if (!portSet) {
        return useVsock ? std::nullopt : std::optional<uint16_t>(kXrdpDefaultPort);
    }
    size_t pos = 0;
    while (pos < ports.size()) {
        const size_t next = std::min(ports.find_first_of(" \t", pos), ports.size());
        if (const auto port = TcpPort(ports.substr(pos, next - pos), useVsock)) {
            return port;
        }
        pos = next + 1;
    }
    return std::nullopt;
}

} // namespace QLPLATFORM
