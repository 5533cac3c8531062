#include "tray/DiagnosticsText.h"

#include <cstdlib>
#include <stdexcept>

#include "tray/BrandName.h"
#include "tray/TrayStrings.h"
#include "win-common/net/UrlInfo.h"
#include "win-common/settings/SettingCommon.h"
#include "win-common/text/StringUtils.h"
#include "win-common/text/WinFormat.h"

namespace QLAGENTGUI {

using QLCOMMON::WinFormat;

namespace {

constexpr int kStartMarker = 29301;
constexpr int kEndMarker = 29302;
constexpr int kSeparator = 29303;
constexpr int kSectionFormat = 29304;
constexpr int kNotOnThisSystem = 29345;

std::wstring S(int id)
{
    return TrayStrings::Get(id);
}

// "+9:00", "+5:30", "-3:30": the zone's offset east of UTC, hours unpadded.
std::wstring ZoneOffset(int32_t minutesEast)
{
    const int32_t magnitude = std::abs(minutesEast);
    return WinFormat::Format(L"%c%d:%02d", minutesEast < 0 ? L'-' : L'+', magnitude / 60, magnitude % 60);
}

std::wstring DateTime(const QLPLATFORM::LocalTime& time)
{
    return WinFormat::Format(L"%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour, time.minute,
                             time.second);
}

// The Internet Options' ProxyServer value by scheme.
struct ProxyServers {
    std::wstring http;
    std::wstring https;
    std::wstring ftp;
    std::wstring socks;
    std::wstring server;
};

ProxyServers SplitProxyServer(const std::wstring& value)
{
    ProxyServers servers;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find(L';', start);
        if (end == std::wstring::npos) {
            end = value.size();
        }
        const std::wstring entry = value.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = entry.find(L'=');
        if (entry.empty() || equals == std::wstring::npos) {
            continue;
        }
        const std::wstring scheme = entry.substr(0, equals);
        const std::wstring server = entry.substr(equals + 1);
        if (scheme == L"http") {
            servers.http = server;
        } else if (scheme == L"https") {
            servers.https = server;
        } else if (scheme == L"ftp") {
            servers.ftp = server;
        } else if (scheme == L"socks") {
            servers.socks = server;
        }
    }
    const std::wstring* const candidates[] = {&servers.http, &servers.https, &servers.ftp, &servers.socks, &value};
    for (const std::wstring* candidate : candidates) {
        if (!candidate->empty()) {
            servers.server = *candidate;
            break;
        }
    }
    return servers;
}

} // namespace

DiagnosticsText::DiagnosticsText(const DiagnosticsSources& sources, QLCOMMON::SettingCommon& settings)
    : m_sources(sources), m_settings(settings), m_on(S(29340)), m_off(S(29341)), m_none(S(29342))
{
}

const wchar_t* DiagnosticsText::ProgramArchitecture()
{
#if defined(__x86_64__)
    return L"(x64)";
#elif defined(__i386__)
    return L"(x86)";
#elif defined(__aarch64__)
    return L"(arm64)";
#else
    return L"(other)";
#endif
}

std::wstring DiagnosticsText::Build(const Inquiry& inquiry) const
{
    std::wstring text = S(kStartMarker);
    int number = 1;
    AppendInquirySection(text, number, inquiry);
    AppendCustomerSection(text, number, inquiry);
    AppendNetworkSections(text, number);
    AppendOsSection(text, number);
    AppendFirewallSection(text, number);
    AppendAntivirusSection(text, number);
    AppendHttpProxySection(text, number);
    AppendInternetOptionsSection(text, number);
    AppendWinHttpProxySection(text, number);
    AppendBootTimeSection(text, number);
    AppendSecurityCenterSection(text, number);
    std::wstring crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const wchar_t c : text) {
        if (c == L'\n') {
            crlf += L'\r';
        }
        crlf += c;
    }
    return crlf;
}

void DiagnosticsText::AppendSection(std::wstring& text, int& number, int titleId, const std::wstring& body) const
{
    text += WinFormat::Format(S(kSectionFormat), number, S(titleId), body);
    // The last section is closed by the end marker instead of a separator.
    text += S(number == 13 ? kEndMarker : kSeparator);
    ++number;
}

void DiagnosticsText::AppendInquirySection(std::wstring& text, int& number, const Inquiry& inquiry) const
{
    std::wstring body;
    if (m_sources.clock) {
        body += WinFormat::Format(L"%s: %s %s\n", S(29316), DateTime(m_sources.clock->Now()),
                                  ZoneOffset(-m_sources.clock->StandardBiasMinutes()));
    } else {
        body += WinFormat::Format(L"%s: %s\n", S(29316), m_none);
    }
    body += WinFormat::Format(L"%s: %d\n", S(29317), inquiry.code);
    body += WinFormat::Format(L"%s:\n%s\n", S(29318), inquiry.message);
    AppendSection(text, number, 29305, body);
}

void DiagnosticsText::AppendCustomerSection(std::wstring& text, int& number, const Inquiry& inquiry) const
{
    std::wstring body;
    body += WinFormat::Format(L"%s: %s %s\n", S(29319), QLCOMMON::BrandName, ProgramArchitecture());
    body += WinFormat::Format(L"%s: %s\n", S(29320), inquiry.serviceVersion);
    body += WinFormat::Format(L"%s: %s\n", S(29321), QLCOMMON::StringUtils::StringToWstring(m_settings.GetName()));
    const QLCOMMON::UrlInfo server(inquiry.coreApiUri, -1);
    std::wstring serverText = QLCOMMON::StringUtils::StringToWstring(server.GetHost());
    if (serverText.empty()) {
        serverText = m_none;
    } else if (server.GetPort() != 443) {
        serverText = WinFormat::Format(L"%s:%d", serverText, server.GetPort());
    }
    body += WinFormat::Format(L"%s: %s\n", S(29322), serverText);
    std::wstring state = m_sources.service ? m_sources.service->ServiceState() : std::wstring();
    body += WinFormat::Format(L"%s: %s\n", S(29347), state.empty() ? m_none : state);
    std::wstring folder = m_sources.logFolder ? m_sources.logFolder->LogFolder() : std::wstring();
    body += WinFormat::Format(L"%s: %s\n", S(29348), folder.empty() ? m_none : folder);
    AppendSection(text, number, 29306, body);
}

bool DiagnosticsText::GetNetworkSettings(std::wstring& adapters, std::wstring& macs, std::wstring& addresses) const
{
    std::vector<NetworkAdapter> list;
    if (!m_sources.adapters || !m_sources.adapters->ListAdapters(list)) {
        return false;
    }
    std::wstring adapterText;
    std::wstring macText;
    std::wstring addressText;
    int n = 0;
    for (const NetworkAdapter& adapter : list) {
        uint8_t bytes[6] = {};
        bool anySet = false;
        for (std::size_t i = 0; i < 6 && i < adapter.physicalAddress.size(); ++i) {
            bytes[i] = adapter.physicalAddress[i];
            anySet = anySet || bytes[i] != 0;
        }
        if (!anySet) {
            continue;
        }
        ++n;
        const std::wstring mac = WinFormat::Format(L"%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", bytes[0], bytes[1], bytes[2],
                                                   bytes[3], bytes[4], bytes[5]);
        macText += WinFormat::Format(L"[%d] %s  \n", n, mac);
        for (std::size_t i = 0; i < adapter.addresses.size(); ++i) {
            addressText += i == 0 ? WinFormat::Format(L"[%d] %s", n, adapter.addresses[i])
                                  : WinFormat::Format(L", %s ", adapter.addresses[i]);
        }
        addressText += L"\n";
        adapterText += WinFormat::Format(L"[%d] %s  \n", n, adapter.description);
    }
    adapters = std::move(adapterText);
    macs = std::move(macText);
    addresses = std::move(addressText);
    return true;
}

void DiagnosticsText::AppendNetworkSections(std::wstring& text, int& number) const
{
    std::wstring adapters;
    std::wstring macs;
    std::wstring addresses;
    GetNetworkSettings(adapters, macs, addresses);
    AppendSection(text, number, 29307, adapters);
    AppendSection(text, number, 29308, macs);
    AppendSection(text, number, 29309, addresses);
}

void DiagnosticsText::AppendOsSection(std::wstring& text, int& number) const
{
    const std::wstring os = m_sources.os ? m_sources.os->OsVersionText() : std::wstring();
    std::wstring body = (os.empty() ? m_none : os) + L"\n";
    uint64_t total = 0;
    uint64_t available = 0;
    std::wstring memory = m_none;
    if (m_sources.memory && m_sources.memory->Memory(total, available)) {
        constexpr uint64_t kMiB = uint64_t{1024} * 1024;
        memory = WinFormat::Format(S(29349), total / kMiB, available / kMiB);
    }
    body += WinFormat::Format(L"%s: %s\n", S(29346), memory);
    AppendSection(text, number, 29310, body);
}

void DiagnosticsText::AppendFirewallSection(std::wstring& text, int& number) const
{
    AppendSection(text, number, 29311, S(kNotOnThisSystem) + L"\n");
}

void DiagnosticsText::AppendAntivirusSection(std::wstring& text, int& number) const
{
    AppendSection(text, number, 29312, S(kNotOnThisSystem) + L"\n");
}

void DiagnosticsText::AppendHttpProxySection(std::wstring& text, int& number) const
{
    const bool useProxy = m_settings.GetHttpUseProxy();
    const bool manual = useProxy && m_settings.GetHttpUseManualProxySetup();
    const std::wstring script = QLCOMMON::StringUtils::StringToWstring(m_settings.GetHttpAutoConfigUri());
    const bool automatic = useProxy && !script.empty() && m_settings.GetHttpUseAutoProxySetup();
    const std::wstring found = QLCOMMON::StringUtils::StringToWstring(m_settings.GetHttpProxyAddress());
    std::wstring body;
    body += WinFormat::Format(L"%s: %s\n", S(29326), useProxy ? m_on : m_off);
    body += WinFormat::Format(L"%s: %s\n", S(29327), m_none);
    body += WinFormat::Format(
        L" %s: %s\n", S(29328),
        manual ? WinFormat::Format(L"%s:%d", QLCOMMON::StringUtils::StringToWstring(m_settings.GetHttpProxyHost()),
                                   m_settings.GetHttpProxyPort())
               : m_none);
    body += WinFormat::Format(L" %s: %s\n", S(29339), automatic ? script : m_none);
    body += WinFormat::Format(L"  %s: %s\n", S(29328), automatic && !found.empty() ? found : m_none);
    body += WinFormat::Format(L" %s: %s\n", S(29329), m_settings.GetHttpUserProxyAuth() ? m_on : m_off);
    AppendSection(text, number, 29313, body);
}

void DiagnosticsText::AppendInternetOptionsSection(std::wstring& text, int& number) const
{
    const InternetProxyValues values = m_sources.proxy ? m_sources.proxy->UserProxy() : InternetProxyValues{};
    const bool script = values.autoConfigUrl && !values.autoConfigUrl->empty();
    ProxyServers servers;
    if (values.proxyServer) {
        servers = SplitProxyServer(*values.proxyServer);
    }
    const auto orNone = [this](const std::wstring& value) { return value.empty() ? m_none : value; };
    std::wstring body;
    body += WinFormat::Format(L"%s: %s\n", S(29330), script ? m_on : m_off);
    body += WinFormat::Format(L" %s: %s\n", S(29331), script ? *values.autoConfigUrl : m_none);
    body += WinFormat::Format(L"%s: %s\n", S(29336), values.proxyEnable.value_or(0) != 0 ? m_on : m_off);
    body += WinFormat::Format(L" %s:", S(29331));
    body += WinFormat::Format(L"%s: %s\n", S(29337), orNone(servers.server));
    body += WinFormat::Format(L" %s: %s\n", S(29332), orNone(servers.http));
    body += WinFormat::Format(L" %s: %s\n", S(29333), orNone(servers.https));
    body += WinFormat::Format(L" %s: %s\n", S(29334), orNone(servers.ftp));
    body += WinFormat::Format(L" %s: %s\n", S(29335), orNone(servers.socks));
    AppendSection(text, number, 29314, body);
}

void DiagnosticsText::AppendWinHttpProxySection(std::wstring& text, int& number) const
{
    const std::optional<std::wstring> proxy = m_sources.proxy ? m_sources.proxy->MachineProxy() : std::nullopt;
    AppendSection(text, number, 29315, (proxy && !proxy->empty() ? *proxy : m_none) + L"\n");
}

void DiagnosticsText::AppendBootTimeSection(std::wstring& text, int& number) const
{
    const std::optional<QLPLATFORM::LocalTime> boot = m_sources.clock ? m_sources.clock->BootTime() : std::nullopt;
    std::wstring body = m_none;
    if (boot) {
        const int32_t magnitude = static_cast<int32_t>(std::labs(boot->offsetSeconds) / 60);
        body = DateTime(*boot) + WinFormat::Format(L" %c%02d:%02d", boot->offsetSeconds < 0 ? L'-' : L'+',
                                                   magnitude / 60, magnitude % 60);
    }
    AppendSection(text, number, 29343, body + L"\n");
}

void DiagnosticsText::AppendSecurityCenterSection(std::wstring& text, int& number) const
{
    AppendSection(text, number, 29344, S(kNotOnThisSystem) + L"\n");
}

} // namespace QLAGENTGUI
