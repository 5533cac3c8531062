#include "agent/App.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "agent/ServiceMgr.h"
#include "tests/support/TempDir.h"
#include "win-common/error/WinErrors.h"

namespace {

using QLAGENT::App;
using QLAGENT::ServiceMgr;

struct Parsed {
    int32_t result;
    App app;
};

Parsed Parse(std::vector<const wchar_t*> args)
{
    args.insert(args.begin(), L"/opt/tv_agent/tv_agent");
    Parsed parsed{0, App()};
    parsed.result = parsed.app.ParseCommandLine(static_cast<int>(args.size()), args.data());
    return parsed;
}

TEST(AppTest, CommandLines)
{
    const std::wstring id110(110, L'a');
    // clang-format off
    const struct {
        const char* name;
        std::vector<const wchar_t*> args;
        int32_t result;
        bool service, install, remove, stop, app;
        std::wstring id;
    } cases[] = {
        {"nothing", {}, QLCOMMON::S_OK, false, false, false, false, false, L""},
        {"every switch, some twice",
         {L"/install", L"/remove", L"/service", L"/service_stop", L"/run_as_app", L"/service"},
         QLCOMMON::S_OK, true, true, true, true, true, L""},
        {"switches are matched with their case", {L"/Install"}, QLCOMMON::E_FAIL, false, false, false, false, false, L""},
        {"an unknown argument takes its value", {L"/Install", L"x", L"/service"}, QLCOMMON::S_OK, true, false, false,
         false, false, L""},
        {"service id", {L"/service_id", L"abc", L"/service"}, QLCOMMON::S_OK, true, false, false, false, false, L"abc"},
        {"the later id counts", {L"/service_id", L"a", L"/service_id", L"b-2_C"}, QLCOMMON::S_OK, false, false, false,
         false, false, L"b-2_C"},
        {"id without value", {L"/service_id"}, QLCOMMON::E_FAIL, false, false, false, false, false, L""},
        {"id followed by a switch", {L"/service_id", L"/service"}, QLCOMMON::E_FAIL, false, false, false, false, false,
         L""},
        {"id with a percent sign", {L"/service_id", L"a%b"}, QLCOMMON::S_OK, false, false, false, false, false, L""},
        {"id with a blank", {L"/service_id", L"a b"}, QLCOMMON::S_OK, false, false, false, false, false, L""},
        {"id too long", {L"/service_id", id110.c_str()}, QLCOMMON::S_OK, false, false, false, false, false, L""},
        {"id that would leave the unit folder", {L"/service_id", L"..\\x"}, QLCOMMON::S_OK, false, false, false, false,
         false, L""},
        {"null argument", {L"/service", nullptr}, QLCOMMON::E_FAIL, true, false, false, false, false, L""},
    };
    // clang-format on
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_EQ(parsed.result, c.result) << c.name;
        if (c.result == QLCOMMON::S_OK) {
            EXPECT_EQ(parsed.app.service, c.service) << c.name;
            EXPECT_EQ(parsed.app.install, c.install) << c.name;
            EXPECT_EQ(parsed.app.remove, c.remove) << c.name;
            EXPECT_EQ(parsed.app.service_stop, c.stop) << c.name;
            EXPECT_EQ(parsed.app.run_as_app, c.app) << c.name;
            EXPECT_EQ(parsed.app.service_id, c.id) << c.name;
        }
    }
}

TEST(AppTest, MissingArgumentsThrow)
{
    App app;
    const wchar_t* args[] = {L"tv_agent"};
    EXPECT_THROW(app.ParseCommandLine(0, args), std::invalid_argument);
    EXPECT_THROW(app.Run(1, nullptr), std::invalid_argument);
}

TEST(AppTest, RunNamesTheServiceAndRunsTheChosenMode)
{
    QLTEST::TempDir dir;
    const auto manager = ServiceMgr::GetInstance();
    manager->SetUnitFolder((dir.Path() / "missing").string());

    App none;
    const wchar_t* plain[] = {L"tv_agent", L"/service_id", L"bad id"};
    EXPECT_EQ(none.Run(3, plain), 0);
    EXPECT_EQ(manager->GetServiceName(), L"tvclient");
    EXPECT_EQ(manager->GetDisplayName(), L"telvanor Client Service");

    App install;
    const wchar_t* withId[] = {L"tv_agent", L"/install", L"/service_id", L"7"};
    EXPECT_EQ(install.Run(4, withId), 1) << "the unit folder is missing";
    EXPECT_EQ(manager->GetServiceName(), L"tvclient 7");
    EXPECT_EQ(manager->GetDisplayName(), L"telvanor Client Service 7");
    EXPECT_EQ(manager->GetServiceId(), L"7");

    App bad;
    const wchar_t* wrong[] = {L"tv_agent", L"/Install"};
    EXPECT_EQ(bad.Run(2, wrong), QLCOMMON::E_FAIL);
    manager->SetUnitFolder(ServiceMgr::kDefaultUnitFolder);
}

TEST(AppTest, ResultsFitTheEightBitExitStatus)
{
    EXPECT_EQ(App::ExitStatus(0), 0);
    EXPECT_EQ(App::ExitStatus(1), 1);
    EXPECT_EQ(App::ExitStatus(QLCOMMON::E_FAIL), 2);
    EXPECT_EQ(App::ExitStatus(1063), 1);
}

} // namespace
