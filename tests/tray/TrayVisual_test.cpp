// The tray program on a real X server (Xvfb) with a real notification area
// (trayer): its icon docks, a right click on it opens the context menu, and
// the screen is kept as tray_visual.png in the build folder's test-artefacts.
// Skipped, with a message, where Xvfb, trayer, xdotool or xwininfo is not
// installed.

#include <gtest/gtest.h>

#include <signal.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/AgentProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FileContent.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

namespace fs = std::filesystem;
using QLTEST::AgentProcess;
using QLTEST::ProgramRun;

struct Window {
    std::string id;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The visible windows of a class on the display, with where they are.
std::vector<Window> Windows(const fs::path& xdotool, const std::string& display, const std::string& name)
{
    const ProgramRun run = ProgramRun::Of(
        "/usr/bin/env", {"DISPLAY=" + display, xdotool.string(), "search", "--onlyvisible", "--class", name});
    std::vector<Window> windows;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const ProgramRun info = ProgramRun::Of("/usr/bin/env", {"DISPLAY=" + display, "xwininfo", "-id", line});
        Window window{line};
        const auto field = [&](const char* label) {
            const std::size_t at = info.output.find(label);
            return at == std::string::npos ? 0 : std::atoi(info.output.c_str() + at + std::strlen(label));
        };
        window.y = field("Absolute upper-left Y:");
        window.width = field("Width:");
        window.height = field("Height:");
        windows.push_back(window);
    }
    return windows;
}

TEST(TrayVisual, IconDocksInTrayerAndRightClickOpensTheMenu)
{
    const std::optional<fs::path> xvfb = ProgramRun::Find("Xvfb");
    const std::optional<fs::path> trayer = ProgramRun::Find("trayer");
    const std::optional<fs::path> xdotool = ProgramRun::Find("xdotool");
    if (!xvfb || !trayer || !xdotool || !ProgramRun::Find("xwininfo")) {
        GTEST_SKIP() << "needs Xvfb, trayer, xdotool and xwininfo (apt-get install xvfb trayer xdotool "
                        "x11-utils; tools/setup-deps.sh installs them)";
    }
    QLTEST::TempDir scratch;
    const QLTEST::XvfbServer server(*xvfb, "480x240x24");
    const std::string& number = server.Number();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = server.Display();

    AgentProcess tray_host(*trayer,
                           {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "96",
                            "--heighttype", "pixel", "--height", "32", "--transparent", "false", "--tint", "0xffffff",
                            "--SetDockType", "false"},
                           {"DISPLAY=" + display});
    ASSERT_TRUE(QLTEST::Eventually([&] { return !Windows(*xdotool, display, "trayer").empty(); }))
        << "trayer did not map its window";

    const fs::path state = scratch.Path() / "state";
    const fs::path log = state / "tv_agent" / "tvcln.gui.log";
    const auto logText = [&] { return fs::exists(log) ? QLTEST::FileContent(log) : std::string(); };
    // No service: the grey icon and the balloon that says so.
    AgentProcess tray(QL_TRAY_PROGRAM, {"/service_id", "visual" + number, "/log_level", "5"},
                      {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_STATE_HOME=" + state.string(),
                       "HOME=" + scratch.Path().string(), "XDG_RUNTIME_DIR=" + scratch.Path().string()});
    ASSERT_TRUE(QLTEST::Eventually([&] { return logText().find("Notification icon shown.") != std::string::npos; }))
        << logText();
    EXPECT_EQ(logText().find("No notification area"), std::string::npos) << "trayer was not seen as a tray host";

    // The docked icon: the program's window in trayer's strip at the top.
    std::optional<Window> icon;
    ASSERT_TRUE(QLTEST::Eventually([&] {
        for (const Window& window : Windows(*xdotool, display, "tv_agent_svc_ui")) {
            if (window.y < 32 && window.width <= 32 && window.height <= 32) {
                icon = window;
            }
        }
        return icon.has_value();
    })) << "the icon did not dock";
    const ProgramRun click = ProgramRun::Of("/usr/bin/env", {"DISPLAY=" + display, xdotool->string(), "mousemove",
                                                             "--window", icon->id, "8", "8", "click", "3"});
    ASSERT_EQ(click.status, 0) << click.output;
    ASSERT_TRUE(QLTEST::Eventually([&] { return logText().find("Context menu opened.") != std::string::npos; }))
        << logText();
    // The press took the balloon away: the other window is the menu.
    EXPECT_TRUE(QLTEST::Eventually([&] {
        for (const Window& window : Windows(*xdotool, display, "tv_agent_svc_ui")) {
            if (window.id != icon->id && window.height > 32) {
                return true;
            }
        }
        return false;
    })) << "no menu window appeared";

    fs::create_directories(QL_TEST_ARTEFACTS);
    const fs::path shot = fs::path(QL_TEST_ARTEFACTS) / "tray_visual.png";
    fs::remove(shot);
    const ProgramRun grab = ProgramRun::Of(
        "/usr/bin/env", {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", QL_SCREEN_GRAB_PROGRAM, shot.string()});
    ASSERT_EQ(grab.status, 0) << grab.output;
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    // The grey picture of the icon is on the screen, in trayer's strip at the top.
    bool grey = false;
    for (int y = 0; y < 32 && !grey; ++y) {
        for (int x = image.width() - 96; x < image.width() && !grey; ++x) {
            grey = QColor(image.pixel(x, y)) == QColor(0x80, 0x86, 0x8C);
        }
    }
    EXPECT_TRUE(grey) << "the icon's picture is not in the tray; see " << shot;
    std::cout << "[ screenshot ] " << shot.string() << "\n";

    tray.Signal(SIGTERM);
    tray.Wait();
    tray_host.Signal(SIGTERM);
    tray_host.Wait();
}

} // namespace
