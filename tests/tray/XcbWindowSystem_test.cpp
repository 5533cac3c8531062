// The window optimiser on a real X server (Xvfb) under a real EWMH window
// manager (openbox): the kinds of real windows as the X display tells them,
// and an ordinary window that comes to the foreground ends up maximised in
// its _NET_WM_STATE. Skipped, with a message, where Xvfb or openbox is not
// installed.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/AgentProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/OffscreenApplication.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"
#include "tray/WindowOptimizer.h"
#include "tray/XcbWindowSystem.h"

namespace {

namespace fs = std::filesystem;
using QLAGENTGUI::IWindowSystem;
using QLAGENTGUI::XcbWindowSystem;

// The test's own client of the display: it makes windows of each kind and
// reads what the window manager did to them.
class TestClient {
public:
    enum class Kind { Ordinary, Dialog, Transient, FixedSize };

    explicit TestClient(const std::string& display) : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0) {
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        }
    }
    ~TestClient() { xcb_disconnect(m_connection); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connected() const { return m_root != 0; }

    xcb_atom_t Atom(const char* name)
    {
        const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The 32-bit items of a property; empty when it is not set.
    std::vector<uint32_t> Property(xcb_window_t window, const char* name)
    {
        const auto cookie = xcb_get_property(m_connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply || reply->format != 32) {
            return {};
        }
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    bool WindowManagerRuns() { return !Property(m_root, "_NET_SUPPORTING_WM_CHECK").empty(); }

    // A mapped 200x100 window of that kind; transient ones belong to owner.
    xcb_window_t Make(Kind kind, xcb_window_t owner = 0)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 10, 10, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (kind == Kind::Dialog) {
            const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE_DIALOG");
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                                32, 1, &type);
        } else if (kind == Kind::Transient) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                                32, 1, &owner);
        } else if (kind == Kind::FixedSize) {
            // WM_NORMAL_HINTS: flags PMinSize | PMaxSize, minimum and maximum 200x100.
            uint32_t hints[18] = {};
            hints[0] = (1U << 4U) | (1U << 5U);
            hints[5] = hints[7] = 200;
            hints[6] = hints[8] = 100;
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                                XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        }
        Map(window);
        return window;
    }

    void Map(xcb_window_t window)
    {
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
    }

    // Asks the window manager to bring the window to the foreground, as a pager does.
    void Activate(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

    // Whether _NET_WM_STATE holds both maximised states.
    bool Maximized(xcb_window_t window)
    {
        const std::vector<uint32_t> state = Property(window, "_NET_WM_STATE");
        const auto has = [&](const char* name) { return std::count(state.begin(), state.end(), Atom(name)) == 1; };
        return has("_NET_WM_STATE_MAXIMIZED_HORZ") && has("_NET_WM_STATE_MAXIMIZED_VERT");
    }

    // Once the window manager manages the window it publishes what it allows.
    bool Managed(xcb_window_t window) { return !Property(window, "_NET_WM_ALLOWED_ACTIONS").empty(); }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

class XcbWindowSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::optional<fs::path> xvfb = QLTEST::ProgramRun::Find("Xvfb");
        const std::optional<fs::path> openbox = QLTEST::ProgramRun::Find("openbox");
        if (!xvfb || !openbox) {
            GTEST_SKIP() << "needs Xvfb and openbox (apt-get install xvfb openbox; tools/setup-deps.sh installs them)";
        }
        m_server = std::make_unique<QLTEST::XvfbServer>(*xvfb, "640x480x24");
        ASSERT_FALSE(m_server->Number().empty()) << "Xvfb did not start";
        // openbox's own settings only, never the user's.
        const std::string home = m_scratch.Path().string();
        m_manager = std::make_unique<QLTEST::AgentProcess>(
            *openbox, std::vector<std::string>{"--sm-disable"},
            std::vector<std::string>{"DISPLAY=" + m_server->Display(), "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                     "XDG_CACHE_HOME=" + home});
        m_client = std::make_unique<TestClient>(m_server->Display());
        ASSERT_TRUE(m_client->Connected());
        ASSERT_TRUE(QLTEST::Eventually([this] { return m_client->WindowManagerRuns(); })) << "openbox did not start";
        m_windows = std::make_shared<XcbWindowSystem>(m_server->Display());
    }
    // A window of that kind, once openbox manages it. A window mapped while
    // openbox is still starting may be passed over: it is mapped again.
    xcb_window_t Managed(TestClient::Kind kind, xcb_window_t owner = 0)
    {
        const xcb_window_t window = m_client->Make(kind, owner);
        auto mapped = std::chrono::steady_clock::now();
        EXPECT_TRUE(QLTEST::Eventually([&] {
            if (m_client->Managed(window)) {
                return true;
            }
            if (std::chrono::steady_clock::now() - mapped > std::chrono::seconds(1)) {
                m_client->Map(window);
                mapped = std::chrono::steady_clock::now();
            }
            return false;
        })) << "openbox did not manage it";
        return window;
    }

    QLTEST::TempDir m_scratch;
    std::unique_ptr<QLTEST::XvfbServer> m_server;
    std::unique_ptr<QLTEST::AgentProcess> m_manager;
    std::unique_ptr<TestClient> m_client;
    std::shared_ptr<XcbWindowSystem> m_windows;
};

TEST_F(XcbWindowSystemTest, TellsTheKindsOfRealWindows)
{
    ASSERT_TRUE(m_windows->Available());
    const xcb_window_t ordinary = Managed(TestClient::Kind::Ordinary);
    struct Case {
        const char* name;
        xcb_window_t window;
        bool normal;
        bool transient;
        bool maximizable;
    };
    const Case cases[] = {
        {"ordinary", ordinary, true, false, true},
        {"dialog", Managed(TestClient::Kind::Dialog), false, false, true},
        {"transient", Managed(TestClient::Kind::Transient, ordinary), true, true, true},
        {"fixedSize", Managed(TestClient::Kind::FixedSize), true, false, false},
    };
    for (const Case& c : cases) {
        const std::optional<IWindowSystem::Facts> facts = m_windows->Describe(c.window);
        ASSERT_TRUE(facts.has_value()) << c.name;
        EXPECT_EQ(facts->normal, c.normal) << c.name;
        EXPECT_EQ(facts->transient, c.transient) << c.name;
        EXPECT_EQ(facts->maximizable, c.maximizable) << c.name;
    }
    // A window that is gone cannot be read.
    EXPECT_FALSE(m_windows->Describe(0x7FFFFFF).has_value());

    m_client->Activate(ordinary);
    EXPECT_TRUE(QLTEST::Eventually([&] { return m_windows->ActiveWindow() == ordinary; }));
}

TEST_F(XcbWindowSystemTest, TheOptimiserMaximisesTheOrdinaryWindowInTheForeground)
{
    QLTEST::OffscreenApplication();
    QLAGENTGUI::WindowOptimizer optimizer(m_windows);
    optimizer.Start();
    ASSERT_TRUE(optimizer.IsRunning());
    const xcb_window_t window = Managed(TestClient::Kind::Ordinary);
    EXPECT_FALSE(m_client->Maximized(window));
    m_client->Activate(window);
    EXPECT_TRUE(QLTEST::Eventually([&] {
        QCoreApplication::processEvents();
        return m_client->Maximized(window);
    })) << "the window was not maximised";
}

TEST(XcbWindowSystem, WithoutADisplayNothingIsAvailable)
{
    XcbWindowSystem none("");
    EXPECT_FALSE(none.Available());
    EXPECT_EQ(none.ActiveWindow(), 0U);
    EXPECT_FALSE(none.Describe(1).has_value());
    none.Maximize(1);
    XcbWindowSystem absent(":4711");
    EXPECT_FALSE(absent.Available());
}

} // namespace
