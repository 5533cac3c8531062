// The diagnostics text built from stand-in sources and compared whole, its
// parts one rule at a time, and the Linux sources that feed it.

#include "tray/DiagnosticsText.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/support/DiagnosticsFixture.h"
#include "tests/support/ScriptedUnitState.h"
#include "tests/support/TempDir.h"
#include "tray/EnvironmentProxySource.h"
#include "tray/LocalClock.h"
#include "tray/MemInfoSource.h"
#include "tray/NetworkAdapterList.h"
#include "tray/Setting.h"
#include "tray/SystemdServiceState.h"
#include "win-common/messages/StrRes.h"

namespace {

using QLAGENTGUI::DiagnosticsText;

std::wstring Crlf(const std::wstring& text)
{
    std::wstring out;
    for (const wchar_t c : text) {
        if (c == L'\n') {
            out += L'\r';
        }
        out += c;
    }
    return out;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A user's settings with every proxy switch on.
void FillSettings(QLAGENTGUI::Setting& settings)
{
    settings.SetName("u1@example.com");
    settings.SetHttpUseProxy(true);
    settings.SetHttpUseManualProxySetup(true);
    settings.SetHttpProxyHost("proxy.example");
    settings.SetHttpProxyPort(3128);
    settings.SetHttpUseAutoProxySetup(true);
    settings.SetHttpAutoConfigUri("http://wpad.example/proxy.pac");
    settings.SetHttpProxyAddress("10.0.0.9:8080");
    settings.SetHttpUserProxyAuth(true);
}

DiagnosticsText::Inquiry SampleInquiry()
{
    return {L"Login failed && retried", 72, L"1.1.2", "https://api.example.com"};
}

class Language {
public:
    explicit Language(uint16_t index) : m_saved(QLCOMMON::StrRes::s_uiLanguage)
    {
        QLCOMMON::StrRes::s_uiLanguage = index;
    }
    ~Language() { QLCOMMON::StrRes::s_uiLanguage = m_saved; }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

private:
    uint16_t m_saved;
};

const wchar_t* const kGolden = LR"(----------From here-----------
1. Inquiry Information
Date: 2026-12-17 09:05:07 {OFFSET}
Code: 72
Message:
Login failed && retried

------------------------------
2. Customer Information
Program: telvanor {ARCH}
Version: 1.1.2
Username: u1@example.com
Server: api.example.com
Service: active
Log folder: /home/u1/.local/state/tv_agent

------------------------------
3. Network Adapter
[1] enp3s0  
[2] wlp2s0  

------------------------------
4. MAC Address
[1] 0A-1B-2C-3D-4E-5F  
[2] 00-00-00-00-00-07  

------------------------------
5. IP Address
[1] 192.168.10.20, fe80::81b:2cff:fe3d:4e5f 


------------------------------
6. OS
Debian GNU/Linux Win64 Version 12(Build 6.1.0-18-amd64)
Memory: 8192 MB total, 3072 MB available

------------------------------
7. Firewall Status
N/A (not available on Linux)

------------------------------
8. Antivirus Software in Use
N/A (not available on Linux)

------------------------------
9. HTTP Proxy
Use proxy: ON
Use Internet Options settings: N/A
 Proxy Server: proxy.example:3128
 Automatic configuration script: http://wpad.example/proxy.pac
  Proxy Server: 10.0.0.9:8080
 Use HTTP Proxy Authentication: ON

------------------------------
10. Local Area Network (LAN) Settings (Internet Options)
Use automatic configuration script: OFF
 Address: N/A
Use a proxy server for your LAN: ON
 Address:Port: 10.0.0.1:8080
 HTTP: 10.0.0.1:8080
 Secure: 10.0.0.2:8443
 FTP: N/A
 Socks: N/A

------------------------------
11. WinHTTP Proxy
10.0.0.3:3128

------------------------------
12. System Boot Time
2026-12-01 08:00:59 {BOOT}

------------------------------
13. Windows Security Center (WSC) Status
N/A (not available on Linux)

----------To here-------------
)";

TEST(DiagnosticsText, GoldenTextInEachTimeZone)
{
    const Language english(0);
    const struct {
        const char* zone;
        int32_t bias;
        int32_t bootOffset;
        const wchar_t* offset;
        const wchar_t* boot;
    } cases[] = {
        {"JST-9", -540, 32400, L"+9:00", L"+09:00"},
        {"IST-5:30", -330, 19800, L"+5:30", L"+05:30"},
        // West of UTC the sign is written once, before hours and minutes.
        {"NST3:30", 210, -12600, L"-3:30", L"-03:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        QLAGENTGUI::Setting settings;
        FillSettings(settings);
        const DiagnosticsText builder(QLTEST::FixtureSources(c.bias, c.bootOffset), settings);
        std::wstring golden = kGolden;
        ReplaceAll(golden, L"{OFFSET}", c.offset);
        ReplaceAll(golden, L"{BOOT}", c.boot);
        ReplaceAll(golden, L"{ARCH}", DiagnosticsText::ProgramArchitecture());
        const std::wstring text = builder.Build(SampleInquiry());
        EXPECT_EQ(text, Crlf(golden));
    }
}

TEST(DiagnosticsText, EveryLineEndsWithCrLf)
{
    QLAGENTGUI::Setting settings;
    const std::wstring text = DiagnosticsText(QLTEST::FixtureSources(), settings).Build(SampleInquiry());
    for (std::size_t at = text.find(L'\n'); at != std::wstring::npos; at = text.find(L'\n', at + 1)) {
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], L'\r') << "line feed at " << at;
    }
}

TEST(DiagnosticsText, JapaneseSectionsKeepTheirOrder)
{
    const Language japanese(1);
    QLAGENTGUI::Setting settings;
    settings.SetHttpUseProxy(false);
    const std::wstring text = DiagnosticsText(QLTEST::FixtureSources(), settings).Build(SampleInquiry());
    const wchar_t* const headings[] = {L"----------ここから------------\r\n1. お問い合わせ内容\r\n日時: ",
                                       L"2. お客様情報\r\nプログラム: telvanor ",
                                       L"3. ネットワークアダプタ\r\n",
                                       L"4. MACアドレス\r\n",
                                       L"5. IPアドレス\r\n",
                                       L"6. OS\r\n",
                                       L"7. ファイアウォールの状態\r\nN/A (Linuxでは取得できません)\r\n",
                                       L"8. 使用中のウイルス対策ソフト\r\n",
                                       L"9. HTTP Proxy\r\n利用する: OFF\r\n",
                                       L"10. ローカル エリア ネットワーク (LAN) の設定 (インターネットオプション)\r\n",
                                       L"11. WinHTTP Proxy\r\n",
                                       L"12. システム起動時間\r\n",
                                       L"13. Windowsセキュリティセンター (WSC) の状態\r\n",
                                       L"\r\n----------ここまで------------\r\n"};
    std::size_t from = 0;
    for (const wchar_t* heading : headings) {
        const std::size_t at = text.find(heading, from);
        ASSERT_NE(at, std::wstring::npos) << QString::fromWCharArray(heading).toStdString();
        from = at + 1;
    }
}

// The Internet Options section's servers by scheme, and the proxy server the
// first of them (or the whole value).
TEST(DiagnosticsText, InternetOptionsServers)
{
    const Language english(0);
    const struct {
        std::optional<std::wstring> server;
        std::optional<std::wstring> script;
        std::optional<uint32_t> enable;
        const wchar_t* expected;
    } cases[] = {
        {L"http=10.0.0.1:8080;https=10.0.0.2:8443", std::nullopt, 1,
         L"Use automatic configuration script: OFF\r\n Address: N/A\r\nUse a proxy server for your LAN: ON\r\n"
         L" Address:Port: 10.0.0.1:8080\r\n HTTP: 10.0.0.1:8080\r\n Secure: 10.0.0.2:8443\r\n FTP: N/A\r\n"
         L" Socks: N/A\r\n"},
        {L"10.0.0.3:3128", std::nullopt, 1,
         L" Address:Port: 10.0.0.3:3128\r\n HTTP: N/A\r\n Secure: N/A\r\n FTP: N/A\r\n Socks: N/A\r\n"},
        {L";ftp=f:21;;socks=s:1080;ftp=g:2121;HTTP=ignored:1", std::nullopt, 0,
         L"Use a proxy server for your LAN: OFF\r\n Address:Port: g:2121\r\n HTTP: N/A\r\n Secure: N/A\r\n"
         L" FTP: g:2121\r\n Socks: s:1080\r\n"},
        {std::nullopt, L"http://wpad/p.pac", std::nullopt,
         L"Use automatic configuration script: ON\r\n Address: http://wpad/p.pac\r\nUse a proxy server for your LAN: "
         L"OFF\r\n Address:Port: N/A\r\n HTTP: N/A\r\n"},
        {L"", L"", 1, L"Use automatic configuration script: OFF\r\n Address: N/A\r\n"},
    };
    for (const auto& c : cases) {
        QLAGENTGUI::DiagnosticsSources sources = QLTEST::FixtureSources();
        QLAGENTGUI::InternetProxyValues values;
        values.proxyServer = c.server;
        values.autoConfigUrl = c.script;
        values.proxyEnable = c.enable;
        sources.proxy = std::make_shared<QLTEST::FixedProxy>(values, std::nullopt);
        QLAGENTGUI::Setting settings;
        const std::wstring text = DiagnosticsText(sources, settings).Build(SampleInquiry());
        EXPECT_NE(text.find(c.expected), std::wstring::npos) << QString::fromStdWString(text).toStdString();
        EXPECT_NE(text.find(L"11. WinHTTP Proxy\r\nN/A\r\n"), std::wstring::npos);
    }
}

// Every failing source leaves a word in its place, and the text is still made.
TEST(DiagnosticsText, FailingSourcesLeaveWords)
{
    const Language english(0);
    QLAGENTGUI::DiagnosticsSources sources;
    sources.adapters = std::make_shared<QLTEST::FixedAdapters>(std::nullopt);
    sources.memory = std::make_shared<QLTEST::FixedMemory>(false, 0, 0);
    sources.service = std::make_shared<QLTEST::FixedServiceState>(L"");
    sources.os = std::make_shared<QLTEST::FixedOs>(L"");
    QLAGENTGUI::Setting settings;
    settings.SetHttpUseProxy(false);
    const std::wstring text = DiagnosticsText(sources, settings).Build({L"x", 5, L"", "no url at all"});
    const wchar_t* const expected[] = {
        L"Date: N/A\r\n",
        L"Server: N/A\r\nService: N/A\r\nLog folder: N/A\r\n",
        L"3. Network Adapter\r\n\r\n------",
        L"4. MAC Address\r\n\r\n------",
        L"5. IP Address\r\n\r\n------",
        L"6. OS\r\nN/A\r\nMemory: N/A\r\n",
        (L"9. HTTP Proxy\r\nUse proxy: OFF\r\nUse Internet Options settings: N/A\r\n Proxy Server: N/A\r\n"
         L" Automatic configuration script: N/A\r\n  Proxy Server: N/A\r\n Use HTTP Proxy Authentication: OFF\r\n"),
        L"Use a proxy server for your LAN: OFF\r\n Address:Port: N/A\r\n",
        L"11. WinHTTP Proxy\r\nN/A\r\n",
        L"12. System Boot Time\r\nN/A\r\n",
    };
    for (const wchar_t* part : expected) {
        EXPECT_NE(text.find(part), std::wstring::npos) << QString::fromWCharArray(part).toStdString();
    }
}

TEST(DiagnosticsText, ServerShowsItsPortUnless443)
{
    const Language english(0);
    const struct {
        const char* uri;
        const wchar_t* expected;
    } cases[] = {
        {"https://api.example.com", L"Server: api.example.com\r\n"},
        {"https://api.example.com:443/base", L"Server: api.example.com\r\n"},
        {"https://api.example.com:8443", L"Server: api.example.com:8443\r\n"},
        {"http://127.0.0.1", L"Server: 127.0.0.1:80\r\n"},
    };
    for (const auto& c : cases) {
        QLAGENTGUI::Setting settings;
        const std::wstring text = DiagnosticsText(QLTEST::FixtureSources(), settings).Build({L"m", 1, L"v", c.uri});
        EXPECT_NE(text.find(c.expected), std::wstring::npos) << c.uri;
    }
}

// Only the automatic script counts when its switch and address are there; the
// found proxy is shown under it.
TEST(DiagnosticsText, AgentProxySwitches)
{
    const Language english(0);
    const struct {
        bool useProxy;
        bool manual;
        bool automatic;
        const char* script;
        const wchar_t* expected;
    } cases[] = {
        {true, false, true, "http://wpad/p.pac",
         L" Proxy Server: N/A\r\n Automatic configuration script: http://wpad/p.pac\r\n  Proxy Server: 10.0.0.9:8080\r\n"},
        {true, true, true, "",
         L" Proxy Server: h:8080\r\n Automatic configuration script: N/A\r\n  Proxy Server: N/A\r\n"},
        {false, true, true, "http://wpad/p.pac",
         L"Use proxy: OFF\r\nUse Internet Options settings: N/A\r\n Proxy Server: N/A\r\n"
         L" Automatic configuration script: N/A\r\n  Proxy Server: N/A\r\n"},
    };
    for (const auto& c : cases) {
        QLAGENTGUI::Setting settings;
        settings.SetHttpUseProxy(c.useProxy);
        settings.SetHttpUseManualProxySetup(c.manual);
        settings.SetHttpProxyHost("h");
        settings.SetHttpProxyPort(8080);
        settings.SetHttpUseAutoProxySetup(c.automatic);
        settings.SetHttpAutoConfigUri(c.script);
        settings.SetHttpProxyAddress("10.0.0.9:8080");
        const std::wstring text = DiagnosticsText(QLTEST::FixtureSources(), settings).Build(SampleInquiry());
        EXPECT_NE(text.find(c.expected), std::wstring::npos) << QString::fromStdWString(text).toStdString();
    }
}

TEST(DiagnosticsText, AdaptersWithoutHardwareAddressLeaveEmptySections)
{
    QLAGENTGUI::DiagnosticsSources sources = QLTEST::FixtureSources();
    sources.adapters = std::make_shared<QLTEST::FixedAdapters>(std::vector<QLAGENTGUI::NetworkAdapter>{
        {L"lo", {}, {L"127.0.0.1"}}, {L"dummy0", {0, 0, 0, 0, 0, 0}, {L"10.9.9.9"}}});
    QLAGENTGUI::Setting settings;
    std::wstring adapters = L"x";
    std::wstring macs = L"x";
    std::wstring addresses = L"x";
    ASSERT_TRUE(DiagnosticsText(sources, settings).GetNetworkSettings(adapters, macs, addresses));
    EXPECT_EQ(adapters, L"");
    EXPECT_EQ(macs, L"");
    EXPECT_EQ(addresses, L"");

    sources.adapters = std::make_shared<QLTEST::FixedAdapters>(std::nullopt);
    EXPECT_FALSE(DiagnosticsText(sources, settings).GetNetworkSettings(adapters, macs, addresses));
}

class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* saved = std::getenv("TZ")) {
            m_saved = saved;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_saved) {
            ::setenv("TZ", m_saved->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> m_saved;
};

TEST(LocalClock, StandardBiasAndOffsetOfTheZone)
{
    const struct {
        const char* zone;
        int32_t bias;
        int32_t offset;
    } cases[] = {{"JST-9", -540, 32400}, {"IST-5:30", -330, 19800}, {"UTC0", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const TimeZone zone(c.zone);
        const QLAGENTGUI::LocalClock clock;
        EXPECT_EQ(clock.StandardBiasMinutes(), c.bias);
        EXPECT_EQ(clock.Now().offsetSeconds, c.offset);
        const std::optional<QLPLATFORM::LocalTime> boot = clock.BootTime();
        ASSERT_TRUE(boot);
        EXPECT_EQ(boot->offsetSeconds, c.offset);
        EXPECT_GE(boot->year, 1970);
    }
}

TEST(EnvironmentProxySource, VariablesInTheInternetOptionsForm)
{
    const QLTEST::TempDir dir;
    const std::string machineFile = (dir.Path() / "environment").string();
    {
        std::ofstream file(machineFile);
        file << "# machine-wide\nPATH=/usr/bin\nhttp_proxy=\"http://10.0.0.3:3128/\"\nHTTPS_PROXY='10.0.0.4:3129'\n";
    }
    const QLAGENTGUI::EnvironmentProxySource source({{"http_proxy", "http://user:secret@10.0.0.1:8080/"},
                                                     {"HTTP_PROXY", "http://upper:1/"},
                                                     {"HTTPS_PROXY", "https://10.0.0.2:8443"},
                                                     {"all_proxy", "socks5://s:1080"},
                                                     {"no_proxy", "localhost"}},
                                                    machineFile);
    const QLAGENTGUI::InternetProxyValues user = source.UserProxy();
    EXPECT_EQ(user.proxyEnable, 1u);
    EXPECT_FALSE(user.autoConfigUrl);
    EXPECT_EQ(user.proxyServer, L"http=10.0.0.1:8080;https=10.0.0.2:8443;socks=s:1080");
    EXPECT_EQ(source.MachineProxy(), L"http=10.0.0.3:3128;https=10.0.0.4:3129");

    // A "/" in the password does not leave part of it in the text.
    const QLAGENTGUI::EnvironmentProxySource slash({{"http_proxy", "http://user:pa/ss@10.0.0.9:3128"}},
                                                   (dir.Path() / "missing").string());
    EXPECT_EQ(slash.UserProxy().proxyServer, L"http=10.0.0.9:3128");

    const QLAGENTGUI::EnvironmentProxySource none({{"PATH", "/bin"}}, (dir.Path() / "missing").string());
    EXPECT_EQ(none.UserProxy().proxyEnable, 0u);
    EXPECT_FALSE(none.UserProxy().proxyServer);
    EXPECT_FALSE(none.MachineProxy());
}

TEST(MemInfoSource, TotalAndAvailableFromMeminfo)
{
    const QLTEST::TempDir dir;
    uint64_t total = 0;
    uint64_t available = 0;
    const QLAGENTGUI::MemInfoSource source(dir.Path().string());
    EXPECT_FALSE(source.Memory(total, available));
    {
        std::ofstream file(dir.Path() / "meminfo");
        file << "MemTotal:        8388608 kB\nMemFree:          100000 kB\nMemAvailable:    3145728 kB\n";
    }
    ASSERT_TRUE(source.Memory(total, available));
    EXPECT_EQ(total, 8ull << 30);
    EXPECT_EQ(available, 3ull << 30);
}

TEST(SystemdServiceState, UnitOfTheServiceId)
{
    EXPECT_EQ(QLAGENTGUI::SystemdServiceState::UnitName(L""), "tvclient.service");
    EXPECT_EQ(QLAGENTGUI::SystemdServiceState::UnitName(L"A-7"), "tvclient_A-7.service");
    const auto units = std::make_shared<QLTEST::ScriptedUnitState>(
        std::deque<std::optional<std::string>>{std::string("active"), std::nullopt});
    const QLAGENTGUI::SystemdServiceState state(units, L"A-7");
    EXPECT_EQ(state.ServiceState(), L"active");
    EXPECT_EQ(state.ServiceState(), L"");
    EXPECT_EQ(units->Asked(), (std::vector<std::string>{"tvclient_A-7.service", "tvclient_A-7.service"}));
}

TEST(NetworkAdapterList, LoopbackCarriesItsAddress)
{
    std::vector<QLAGENTGUI::NetworkAdapter> adapters;
    ASSERT_TRUE(QLAGENTGUI::NetworkAdapterList().ListAdapters(adapters));
    for (const QLAGENTGUI::NetworkAdapter& adapter : adapters) {
        if (adapter.description == L"lo") {
            EXPECT_NE(std::find(adapter.addresses.begin(), adapter.addresses.end(), L"127.0.0.1"),
                      adapter.addresses.end());
            return;
        }
    }
    GTEST_SKIP() << "no loopback interface in this system's table";
}

} // namespace
