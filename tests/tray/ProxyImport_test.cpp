// Where the Advanced Settings dialog's import finds the user's proxy: the
// reading of the Internet Options values (over a source the test fills), the
// KDE file, the order of the desktop's sources, and GNOME's settings written
// by the real gsettings tool through dconf on a private session bus.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/FixedProxyImport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tray/DesktopProxySource.h"
#include "tray/GnomeProxySource.h"
#include "tray/KdeProxySource.h"
#include "tray/ReadInternetOptionsProxy.h"
#include "win-common/error/Exception.h"
#include "win-common/messages/ReferenceCodes.h"

namespace {

namespace fs = std::filesystem;
using QLAGENTGUI::InternetProxySettings;
using QLAGENTGUI::InternetProxyValues;
using QLAGENTGUI::ReadInternetOptionsProxy;
using QLTEST::FixedProxyImport;

// One row's raw values, so that a table can give them as a brace list in this order. An empty {}
// is a value that is absent and L"" one that is present but empty, and the two differ: with the
// proxy off, an absent url gives result 2 and an empty one gives 0 with autoConfig set.
struct Raw {
    std::optional<uint32_t> enable;
    std::optional<std::wstring> url;
    std::optional<std::wstring> override;
    std::optional<std::wstring> server;
};

InternetProxyValues Values(const Raw& raw)
{
    InternetProxyValues values;
    values.proxyEnable = raw.enable;
    values.autoConfigUrl = raw.url;
    values.proxyOverride = raw.override;
    values.proxyServer = raw.server;
    return values;
}

TEST(ReadInternetOptionsProxyTest, ValuesGiveTheirResultFlagsAndAddress)
{
    const struct {
        const char* what;
        Raw raw;
        // An override entry equal to the target leaves the proxy enabled with an empty host and
        // port 0, still with result 0. The empty target must not match the empty entries that
        // ";intranet;" contains.
        std::string target;
        int result;
        bool autoConfig;
        std::string url;
        bool proxyEnable;
        std::string host;
        int port;
    } cases[] = {
        {"proxy off, no script", {0, {}, {}, L"10.0.0.5:8080"}, "", 2, false, "", false, "", 0},
        {"proxy off, empty script value", {0, L"", {}, {}}, "", 0, true, "", false, "", 0},
        {"proxy off, script", {0, L"http://wpad/wpad.dat", {}, {}}, "", 0, true, "http://wpad/wpad.dat", false, "", 0},
        {"host and port", {1, {}, {}, L"10.0.0.5:8080"}, "", 0, false, "", true, "10.0.0.5", 8080},
        {"host alone takes port 80", {1, {}, {}, L"10.0.0.5"}, "", 0, false, "", true, "10.0.0.5", 80},
        {"proxy on, no server, script",
         {1, L"http://wpad/p.pac", {}, L""},
         "",
         0,
         true,
         "http://wpad/p.pac",
         false,
         "",
         0},
        {"proxy on, no server, no script", {1, {}, {}, {}}, "", 2, false, "", false, "", 0},
        {"target bypassed",
         {1, {}, L"<local>;http://target", L"10.0.0.5:8080"},
         "http://target",
         0,
         false,
         "",
         true,
         "",
         0},
        {"empty override entries match nothing",
         {1, {}, L";intranet;", L"10.0.0.5:3128"},
         "",
         0,
         false,
         "",
         true,
         "10.0.0.5",
         3128},
        {"per-scheme list takes http",
         {1, {}, {}, L"ftp=f:21;https=s:443;http=10.0.0.5:3128"},
         "",
         0,
         false,
         "",
         true,
         "10.0.0.5",
         3128},
        {"per-scheme list without http takes https",
         {1, {}, {}, L"ftp=f:21;https=s:8443"},
         "",
         0,
         false,
         "",
         true,
         "s",
         8443},
        {"per-scheme list of neither http nor https names no proxy",
         {1, {}, {}, L"ftp=f:21;socks=s:1080"},
         "",
         2,
         false,
         "",
         false,
         "",
         0},
    };
    for (const auto& c : cases) {
        InternetProxySettings out;
        // Both flags start as true so that the rows expecting false prove that the function clears
        // them.
        out.autoConfig = true;
        out.proxyEnable = true;
        EXPECT_EQ(ReadInternetOptionsProxy(c.target, out, FixedProxyImport(Values(c.raw))), c.result) << c.what;
        EXPECT_EQ(out.autoConfig, c.autoConfig) << c.what;
        EXPECT_EQ(out.autoConfigUrl, c.url) << c.what;
        EXPECT_EQ(out.proxyEnable, c.proxyEnable) << c.what;
        EXPECT_EQ(out.proxyAddress.GetHost(), c.host) << c.what;
        EXPECT_EQ(out.proxyAddress.GetPort(), c.port) << c.what;
    }
}

TEST(ReadInternetOptionsProxyTest, MissingProxyEnableThrowsItsCode)
{
    // First a source that has no values at all, then one with a script address but no proxyEnable;
    // the address does not make up for the missing flag.
    for (const std::optional<InternetProxyValues>& values :
         {std::optional<InternetProxyValues>(),
          std::optional<InternetProxyValues>(Values({{}, L"http://x", {}, {}}))}) {
        InternetProxySettings out;
        try {
            ReadInternetOptionsProxy("", out, FixedProxyImport(values));
            // Reached only when the call returns normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const QLCOMMON::Exception& failure) {
            EXPECT_TRUE(failure.IsCode(QLCOMMON::RC_004_001));
        }
    }
}

TEST(KdeProxySourceTest, KioslavercGivesTheInternetOptionsValues)
{
    const struct {
        const char* what;
        std::string file;
        bool present;
        std::optional<uint32_t> enable;
        std::optional<std::wstring> url;
        std::optional<std::wstring> server;
        std::optional<std::wstring> override;
    } cases[] = {
        {"no file", "", false, {}, {}, {}, {}},
        {"no proxy group", "[General]\nProxyType=1\n", false, {}, {}, {}, {}},
        {"environment type", "[Proxy Settings]\nProxyType=4\n", false, {}, {}, {}, {}},
        {"no proxy", "[Proxy Settings]\nProxyType=0\nhttpProxy=http://p 3128\n", true, 0, {}, {}, {}},
        {"manual, KDE's blank form",
         "[Proxy Settings]\nProxyType=1\nhttpProxy=http://10.0.0.5 8080\nNoProxyFor=localhost,intranet\n",
         true,
         1,
         {},
         L"10.0.0.5:8080",
         L"localhost;intranet"},
        {"manual, https only",
         "[Proxy Settings]\nProxyType=1\nhttpsProxy=https://s.example:8443/\n",
         true,
         1,
         {},
         L"s.example:8443",
         L""},
        {"script",
         "[Proxy Settings]\nProxyType=2\nProxy Config Script=http://wpad/p.pac\n",
         true,
         0,
         L"http://wpad/p.pac",
         {},
         {}},
        {"automatic detection", "[Proxy Settings]\nProxyType=3\n", true, 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        QLTEST::TempDir dir;
        const fs::path file = dir.Path() / "kioslaverc";
        if (!c.file.empty()) {
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before Read opens it.
            std::ofstream(file) << c.file;
        }
        const std::optional<InternetProxyValues> values = QLAGENTGUI::KdeProxySource(file.string()).Read();
        ASSERT_EQ(values.has_value(), c.present) << c.what;
        if (!values) {
            continue;
        }
        EXPECT_EQ(values->proxyEnable, c.enable) << c.what;
        EXPECT_EQ(values->autoConfigUrl, c.url) << c.what;
        EXPECT_EQ(values->proxyServer, c.server) << c.what;
        EXPECT_EQ(values->proxyOverride, c.override) << c.what;
    }
}

// Environment source with a fixed answer. Having no server is told as proxyEnable 0, not as a
// missing value, and the last check of the next test expects DesktopProxySource to turn that into
// no value.
class FixedEnvironment : public QLAGENTGUI::ISystemProxySource {
public:
    explicit FixedEnvironment(std::optional<std::wstring> server) : m_server(std::move(server)) {}
    InternetProxyValues UserProxy() const override
    {
        InternetProxyValues values;
        values.proxyEnable = m_server ? 1 : 0;
        values.proxyServer = m_server;
        return values;
    }
    std::optional<std::wstring> MachineProxy() const override { return std::nullopt; }

private:
    std::optional<std::wstring> m_server;
};

TEST(DesktopProxySourceTest, FirstDesktopThatKnowsWinsThenTheEnvironment)
{
    const auto none = std::make_shared<FixedProxyImport>();
    // proxyEnable 0 is a full answer from a desktop that knows there is no proxy, so the search
    // must stop here rather than go on to kde.
    const auto gnome = std::make_shared<FixedProxyImport>(Values({0, {}, {}, {}}));
    const auto kde = std::make_shared<FixedProxyImport>(Values({1, {}, {}, L"k:1"}));
    const auto withVariable = std::make_shared<FixedEnvironment>(L"http=e:3128");
    const auto withoutVariable = std::make_shared<FixedEnvironment>(std::nullopt);
    using Sources = std::vector<std::shared_ptr<const QLAGENTGUI::IProxyImportSource>>;

    EXPECT_EQ(QLAGENTGUI::DesktopProxySource(Sources{gnome, kde}, withVariable).Read()->proxyEnable, 0U);
    EXPECT_EQ(QLAGENTGUI::DesktopProxySource(Sources{none, kde}, withVariable).Read()->proxyServer, L"k:1");
    EXPECT_EQ(QLAGENTGUI::DesktopProxySource(Sources{none, none}, withVariable).Read()->proxyServer, L"http=e:3128");
    EXPECT_FALSE(QLAGENTGUI::DesktopProxySource(Sources{none, none}, withoutVariable).Read().has_value());
}

// A session bus of the test's own, with dconf behind GSettings, in folders of
// the test's own; the bus daemon is ended by its process id.
class PrivateSessionBus {
public:
    // Returns false with the reason in why when something is missing, so that the caller can skip.
    // Set may be called only after a true result, since m_gsettings is filled here.
    bool Start(std::string& why)
    {
        const auto daemon = QLTEST::ProgramRun::Find("dbus-daemon");
        m_gsettings = QLTEST::ProgramRun::Find("gsettings");
        if (!daemon || !m_gsettings) {
            why = "dbus-daemon or gsettings is not installed (packages dbus, libglib2.0-bin)";
            return false;
        }
        if (!fs::exists("/usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml")) {
            why = "the GNOME proxy schema is not installed (package gsettings-desktop-schemas)";
            return false;
        }
        // dconf keeps the user's database below XDG_CONFIG_HOME, so with the variables set below,
        // the values written by the test stay out of the real user's settings. The runtime folder
        // must be open to its owner only, hence mode 0700. These variables have to be in place
        // before the daemon starts, as it and the programs it starts inherit them.
        fs::create_directory(m_dir.Path() / "config");
        fs::create_directory(m_dir.Path() / "runtime");
        ::chmod((m_dir.Path() / "runtime").c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", (m_dir.Path() / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_dir.Path() / "runtime").c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "dconf", 1);
        // --fork puts the daemon in the background, so this call returns while the bus goes on
        // running.
        const QLTEST::ProgramRun run =
            QLTEST::ProgramRun::Of(*daemon, {"--session", "--fork", "--print-address=1", "--print-pid=1",
                                             "--address=unix:path=" + (m_dir.Path() / "bus").string()});
        std::istringstream lines(run.output);
        std::string address;
        // The address is printed first and the process id second, each free of blanks. If the
        // output is too short, m_pid is 0 and the check below refuses it.
        lines >> address >> m_pid;
        if (run.status != 0 || address.empty() || m_pid <= 0) {
            why = "the session bus did not start: " + run.output;
            return false;
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }
    ~PrivateSessionBus()
    {
        // A pid of 0 would make kill signal the whole process group, the test program included, so
        // nothing is sent when no daemon was started. The body runs before m_dir is destroyed, so
        // the daemon is signalled while m_dir still exists.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
        }
    }
    int Set(const std::string& schema, const std::string& key, const std::string& value) const
    {
        return QLTEST::ProgramRun::Of(*m_gsettings, {"set", schema, key, value}).status;
    }

private:
    QLTEST::TempDir m_dir;
    std::optional<fs::path> m_gsettings;
    pid_t m_pid = 0;
};

TEST(GnomeProxySourceTest, ManualProxySetWithGsettingsIsImported)
{
    PrivateSessionBus bus;
    std::string why;
    if (!bus.Start(why)) {
        GTEST_SKIP() << "Skipped: " << why;
    }
    ASSERT_EQ(bus.Set("org.gnome.system.proxy", "mode", "manual"), 0);
    ASSERT_EQ(bus.Set("org.gnome.system.proxy.http", "host", "10.0.0.5"), 0);
    ASSERT_EQ(bus.Set("org.gnome.system.proxy.http", "port", "8080"), 0);
    ASSERT_EQ(bus.Set("org.gnome.system.proxy", "ignore-hosts", "['localhost', 'intranet']"), 0);

    // The source is read in the test's own process, which finds the private bus and database
    // through the variables set by Start; bus must stay alive until the last read.
    const std::optional<InternetProxyValues> values = QLAGENTGUI::GnomeProxySource().Read();
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->proxyEnable, 1U);
    EXPECT_EQ(values->proxyServer, L"10.0.0.5:8080");
    EXPECT_EQ(values->proxyOverride, L"localhost;intranet");
    EXPECT_FALSE(values->autoConfigUrl.has_value());

    InternetProxySettings out;
    // The same settings once more through the whole import; the empty target is not on the ignore
    // list, so host and port are filled in.
    ASSERT_EQ(ReadInternetOptionsProxy("", out, QLAGENTGUI::GnomeProxySource()), 0);
    EXPECT_EQ(out.proxyAddress.GetHost(), "10.0.0.5");
    EXPECT_EQ(out.proxyAddress.GetPort(), 8080);
}

} // namespace
