#include "win-common/update/InstallerUri.h"

#include "platform/AsciiText.h"

namespace QLCOMMON {

namespace {

constexpr size_t kMaxNameBytes = 255;

// Where the host begins: after the scheme's "://"; npos for another scheme.
size_t HostStart(const std::string& uri)
{
    if (uri.size() > 8 && QLPLATFORM::AsciiText::StartsWithNoCase(uri, "https://")) {
        return 8;
    }
    if (uri.size() > 7 && QLPLATFORM::AsciiText::StartsWithNoCase(uri, "http://")) {
        return 7;
    }
    return std::string::npos;
}

} // namespace

bool InstallerUri::IsValid(const std::string& uri)
{
    const size_t host = HostStart(uri);
    if (host == std::string::npos) {
        return false;
    }
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return false;
        }
    }
    const size_t hostEnd = uri.find_first_of("/?#", host);
    return hostEnd != host;
}

std::string InstallerUri::LastSegment(const std::string& uri)
{
    const size_t host = HostStart(uri);
    if (host == std::string::npos) {
        return {};
    }
    const size_t path = uri.find('/', host);
    if (path == std::string::npos) {
        return {};
    }
    return uri.substr(uri.rfind('/') + 1);
}

bool InstallerUri::IsPlainFileName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.') {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '+' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

} // namespace QLCOMMON
