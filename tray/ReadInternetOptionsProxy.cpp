/*
 * Turns the raw Internet Options values into proxy settings and a result code. The checks run in a
 * fixed order: a missing enable value throws, then a disabled proxy, an override entry for the
 * target and an unusable server each return early, and only what is left has its address parsed.
 * The automatic configuration address is filled in before these returns, so they carry it too.
 */
#include "tray/ReadInternetOptionsProxy.h"

#include <vector>

#include "win-common/error/Exception.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/text/StringUtils.h"

namespace QLAGENTGUI {

namespace {

// Empty entries are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty entry.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> entries;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find(';', begin);
        entries.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return entries;
        }
        begin = end + 1;
    }
}

std::string ServerOf(const std::string& proxyServer)
{
    if (proxyServer.find('=') == std::string::npos) {
        return proxyServer;
    }
    const std::vector<std::string> entries = Split(proxyServer);
    // The scheme is the outer loop, so http wins wherever it stands: "https=b:2;http=a:1" gives
    // "a:1".
    for (const char* scheme : {"http=", "https="}) {
        for (const std::string& entry : entries) {
            if (entry.rfind(scheme, 0) == 0) {
                return entry.substr(std::string(scheme).size());
            }
        }
    }
    // Only an HTTP proxy serves the agent: a list of socks or ftp servers alone names none.
    return {};
}

} // namespace

int ReadInternetOptionsProxy(const std::string& targetUrl, InternetProxySettings& out, const IProxyImportSource& source)
{
    // Cleared before the source is read, so both flags are false even when the exception leaves.
    out.autoConfig = false;
    out.proxyEnable = false;
    const std::optional<InternetProxyValues> values = source.Read();
    if (!values || !values->proxyEnable) {
        throw QLCOMMON::Exception(QLCOMMON::RC_004_001, "", 0);
    }
    out.proxyEnable = *values->proxyEnable != 0;
    if (values->autoConfigUrl) {
        out.autoConfig = true;
        out.autoConfigUrl = QLCOMMON::StringUtils::WstringToString(*values->autoConfigUrl);
    }
    if (*values->proxyEnable == 0) {
        return values->autoConfigUrl ? 0 : 2;
    }
    if (values->proxyOverride) {
        for (const std::string& entry : Split(QLCOMMON::StringUtils::WstringToString(*values->proxyOverride))) {
            // The whole entry must equal the target URL, character for character.
            if (!entry.empty() && entry == targetUrl) {
                return 0;
            }
        }
    }
    const std::string server =
        values->proxyServer ? ServerOf(QLCOMMON::StringUtils::WstringToString(*values->proxyServer)) : "";
    if (server.empty()) {
        // With only "socks=h:1", say, the server is empty; the flag set above is taken back, so
        // that no proxy is reported as enabled without an address.
        out.proxyEnable = false;
        return !out.autoConfigUrl.empty() ? 0 : 2;
    }
    out.proxyAddress.Parse(server, -1);
    return 0;
}

} // namespace QLAGENTGUI
