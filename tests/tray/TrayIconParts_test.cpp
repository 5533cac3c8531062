// The notification icon's pictures (ours, or the icon files beside the
// program with a service id) and the probe that tells whether the service runs.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <fstream>
#include <memory>

#include "tests/support/OffscreenApplication.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/ScriptedUnitState.h"
#include "tray/ServiceStateProbe.h"
#include "tray/TrayIconSet.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/text/StringUtils.h"

namespace {

namespace fs = std::filesystem;
using QLAGENTGUI::IServiceProbe;
using QLAGENTGUI::TrayIconSet;
using QLPLATFORM::IUnitState;

// Checks the tray icons by their pixels and the service probe by the one state it returns. Centre
// reduces an icon to the colour in the middle of its 16 by 16 picture without the alpha byte, or 0
// if there is no picture, so a replaced icon can be told from a built-in one. The probe tests
// combine scripted unit answers with real pipe servers, created after the test's PipeFolder.
QRgb Centre(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

TEST(TrayIconSet, OurPicturesAreThreeDistinctOnes)
{
    QLTEST::OffscreenApplication();
    const auto icons = TrayIconSet::BuiltIn();
    for (const QIcon& icon : icons) {
        EXPECT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    // Compared as images, because QIcon and QPixmap have no comparison by content.
    EXPECT_NE(icons[0].pixmap(32, 32).toImage(), icons[1].pixmap(32, 32).toImage());
    EXPECT_NE(icons[1].pixmap(32, 32).toImage(), icons[2].pixmap(32, 32).toImage());
}

TEST(TrayIconSet, IconFilesBesideTheProgramOnlyWithAServiceId)
{
    QLTEST::OffscreenApplication();
    QLTEST::PipeFolder scratch;
    const fs::path folder = scratch.Scratch() / "program";
    fs::create_directory(folder);
    QImage magenta(16, 16, QImage::Format_ARGB32);
    magenta.fill(QColor(0xFF, 0x00, 0xFF));
    // Qt writes this format through an image plugin; if that is missing, the test stops here and
    // not at a puzzling colour below.
    ASSERT_TRUE(magenta.save(QString::fromStdString((folder / "qlicon_err.ico").string()), "ico"));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // Load reads it.
    std::ofstream(folder / "qlicon.ico") << "not an icon";
    const std::wstring programFolder = QLCOMMON::StringUtils::StringToWstring(folder.string()) + L"/";

    const auto ours = TrayIconSet::BuiltIn();
    const struct {
        const char* name;
        std::wstring serviceId;
        bool errorReplaced;
    } rows[] = {{"with a service id", L"A", true}, {"without", L"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto icons = TrayIconSet::Load(row.serviceId, programFolder);
        EXPECT_EQ(Centre(icons[0]), Centre(ours[0])) << "no file: ours";
        // With the id the centre is 0xFF00FF and the row expects true; without it the same file
        // lies there but must be ignored, so the centre has to be another colour.
        EXPECT_EQ(Centre(icons[1]) == 0xFF00FF, row.errorReplaced);
        EXPECT_EQ(Centre(icons[2]), Centre(ours[2])) << "a file that is no icon: ours";
    }
}

TEST(ServiceStateProbe, SystemdWhenTheUnitIsInstalledElseTheStatusSocket)
{
    QLTEST::PipeFolder pipes;
    struct Row {
        const char* name;
        IUnitState::Reach reach;
        std::optional<std::string> load;
        std::optional<std::string> active;
        bool serving;
        int32_t expected;
    };
    // For a loaded unit the unit's state decides, and the rows set the socket against it: active
    // without a server is running, inactive with one is stopped. Where the unit is not found or
    // systemd cannot be asked, the socket decides.
    const Row rows[] = {
        {"active unit", IUnitState::Reach::Reachable, "loaded", "active", false, IServiceProbe::kRunning},
        {"inactive unit, socket left", IUnitState::Reach::Reachable, "loaded", "inactive", true,
         IServiceProbe::kStopped},
        {"starting unit", IUnitState::Reach::Reachable, "loaded", "activating", true, IServiceProbe::kStopped},
        {"unit unanswered", IUnitState::Reach::Reachable, "loaded", std::nullopt, true, IServiceProbe::kStopped},
        {"no unit, served", IUnitState::Reach::Reachable, "not-found", "inactive", true, IServiceProbe::kRunning},
        {"no unit, not served", IUnitState::Reach::Reachable, "not-found", "inactive", false, IServiceProbe::kStopped},
        {"no systemd, served", IUnitState::Reach::Absent, std::nullopt, std::nullopt, true, IServiceProbe::kRunning},
        {"no systemd, not served", IUnitState::Reach::Absent, std::nullopt, std::nullopt, false,
         IServiceProbe::kStopped},
        {"bus refused, served", IUnitState::Reach::Refused, std::nullopt, std::nullopt, true, IServiceProbe::kRunning},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto server = std::make_shared<QLCOMMON::NamedPipe>();
        if (row.serving) {
            ASSERT_TRUE(server->Create(L"tv_agent_gui_msg_from_svc_A") && server->Listen());
        }
        auto units = std::make_shared<QLTEST::ScriptedUnitState>(std::deque<std::optional<std::string>>{row.active},
                                                                 row.load, row.reach);
        QLAGENTGUI::ServiceStateProbe probe(units, L"A");
        EXPECT_EQ(probe.QueryServiceState(), row.expected);
        if (row.reach == IUnitState::Reach::Reachable) {
            // The active state is asked for just when the unit is loaded; an empty load value also
            // counts as not loaded in this comparison.
            EXPECT_EQ(units->Asked().empty(), row.load != "loaded");
        }
        for (const std::string& unit : units->Asked()) {
            EXPECT_EQ(unit, "tvclient_A.service");
        }
    }
}

TEST(ServiceStateProbe, WithoutSystemdAServerThatWentIsNoService)
{
    QLTEST::PipeFolder pipes;
    auto server = std::make_shared<QLCOMMON::NamedPipe>();
    ASSERT_TRUE(server->Create(L"tv_agent_gui_msg_from_svc") && server->Listen());
    QLAGENTGUI::ServiceStateProbe probe(nullptr, L"");
    EXPECT_EQ(probe.QueryServiceState(), IServiceProbe::kRunning);
    QLAGENTGUI::ServiceStateProbe other(nullptr, L"B");
    EXPECT_EQ(other.QueryServiceState(), IServiceProbe::kStopped) << "another service's socket";
    server->Close();
    // The same probe said running before the close, so it has to look again at each query and may
    // not keep its first answer.
    EXPECT_EQ(probe.QueryServiceState(), IServiceProbe::kStopped);
}

} // namespace
