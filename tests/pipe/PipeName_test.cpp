#include "win-common/pipe/PipeName.h"

#include <gtest/gtest.h>

namespace {

using QLCOMMON::PipeName;

TEST(PipeName, ServiceIdsAreShortPlainNames)
{
    const struct {
        std::wstring id;
        bool valid;
    } cases[] = {
        {L"a", true},
        {L"Site-2_b", true},
        {std::wstring(32, L'x'), true},
        {L"", false},
        {std::wstring(33, L'x'), false},
        {L"../x", false},
        {L"a/b", false},
        {L"a.b", false},
        {L"a b", false},
        {L"\u00fc", false},
        {std::wstring(L"a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PipeName::IsValidServiceId(c.id), c.valid) << c.id.size();
    }
}

TEST(PipeName, ServiceIdIsAppendedToBothNames)
{
    EXPECT_EQ(PipeName::WithServiceId(PipeName::kStatus, L""), L"tv_agent_gui_msg_from_svc");
    EXPECT_EQ(PipeName::WithServiceId(PipeName::kRequest, L""), L"tv_agent_gui_msg_from_ui");
    EXPECT_EQ(PipeName::WithServiceId(PipeName::kStatus, L"s1"), L"tv_agent_gui_msg_from_svc_s1");
    EXPECT_EQ(PipeName::WithServiceId(PipeName::kRequest, L"s1"), L"tv_agent_gui_msg_from_ui_s1");
    EXPECT_EQ(PipeName::WithServiceId(PipeName::kRequest, L"../s1"), L"");
}

TEST(PipeName, SocketNameIsThePipeNameWhenItIsSafe)
{
    const std::wstring longest = PipeName::WithServiceId(PipeName::kStatus, std::wstring(32, L'z'));
    EXPECT_EQ(PipeName::SocketName(longest), std::string(longest.begin(), longest.end()));
    EXPECT_FALSE(PipeName::SocketName(L""));
    EXPECT_FALSE(PipeName::SocketName(L".."));
    EXPECT_FALSE(PipeName::SocketName(L"\\\\.\\pipe\\tv_agent_gui_msg_from_ui"));
}

} // namespace
