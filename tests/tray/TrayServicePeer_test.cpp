// The tray program's end of both pipes against the service's own pipe servers
// in this process: the state it posts, the settings it holds and takes back,
// the permission it judges; and a server of another user, which the tray
// refuses before writing anything.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/BroadCastStatus.h"
#include "agent/ILoginMessages.h"
#include "agent/RequestReceiver.h"
#include "agent/SettingMgr.h"
#include "platform/RuntimeFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeFolder.h"
#include "tray/IStatusView.h"
#include "tray/IconMgr.h"
#include "tray/SettingHandlerGui.h"
#include "tray/StatusManager.h"
#include "win-common/error/WinErrors.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SvcUiPrtcl.h"
#include "win-common/text/StringUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLAGENTGUI::IconMgr;
using QLAGENTGUI::SettingHandlerGui;
using QLAGENTGUI::StatusManager;

class CountingLogin : public QLAGENT::ILoginMessages {
public:
    int32_t SendMsg(int32_t code) override
    {
        last = code;
        ++count;
        return 0;
    }
    bool IsLoggedIn() override { return false; }
    std::atomic<int32_t> last{0};
    std::atomic<int> count{0};
};

class StateRecorder : public QLAGENTGUI::IStatusView {
public:
    bool ShowStatus(int32_t state, int32_t, int32_t, const std::wstring& text, int32_t, int32_t) override
    {
        states.push_back(state);
        texts.push_back(text);
        return true;
    }
    void ShowPasswordNotice() override {}
    void OnUpdateResult(int32_t, bool) override {}
    std::vector<int32_t> states;
    std::vector<std::wstring> texts;
};

class TrayServicePeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_program);
        fs::permissions(m_program, fs::perms(0755));
        m_settings->m_program_folder = QLCOMMON::StringUtils::StringToWstring(m_program.string()) + L"/";
        std::ofstream(m_program / "tvcln.cfg") << "Name = bob\nDisplayName = Desk 1\nHttpProxyPort = 3128\n";
        ::chmod((m_program / "tvcln.cfg").c_str(), 0644);
        ASSERT_EQ(m_settings->Load(), 2);

        QLAGENT::RequestReceiver::Parts parts;
        parts.settings = m_settings.get();
        parts.login = &m_login;
        parts.broadcast = &m_broadcast;
        m_receiver = std::make_unique<QLAGENT::RequestReceiver>(std::move(parts));
        m_receiver->Start();
        m_loop = std::thread([this] { m_broadcast.Run(m_running); });
        ASSERT_TRUE(QLTEST::Eventually([this] {
            return fs::exists(m_pipes.Path() / "tv_agent_gui_msg_from_ui") &&
                   fs::exists(m_pipes.Path() / "tv_agent_gui_msg_from_svc");
        }));
    }
    void TearDown() override
    {
        m_running = false;
        m_loop.join();
        m_receiver.reset();
    }

    QLTEST::PipeFolder m_pipes;
    fs::path m_program = m_pipes.Scratch() / "program";
    std::unique_ptr<QLAGENT::SettingMgr> m_settings = std::make_unique<QLAGENT::SettingMgr>();
    CountingLogin m_login;
    QLAGENT::BroadCastStatus m_broadcast{L""};
    std::unique_ptr<QLAGENT::RequestReceiver> m_receiver;
    std::atomic<bool> m_running{true};
    std::thread m_loop;
    StateRecorder m_view;
};

TEST_F(TrayServicePeerTest, TickShowsThePostedStatesAndLoadsEveryItem)
{
    m_broadcast.PostStatus(2, 0, L"", 0);
    QLAGENTGUI::IconMgrParts parts;
    parts.settings = std::make_shared<SettingHandlerGui>();
    parts.statusReader = std::make_shared<StatusManager>();
    const std::shared_ptr<SettingHandlerGui> settings = parts.settings;
    const std::shared_ptr<StatusManager> reader = parts.statusReader;
    IconMgr icon(QLCOMMON::Version(), L"", L"", nullptr, std::move(parts));
    reader->SetView(&m_view);
    icon.OnTimer();
    ASSERT_TRUE(icon.RequestPipe()->IsConnected());
    ASSERT_FALSE(m_view.states.empty());
    EXPECT_EQ(m_view.states.front(), 2);
    EXPECT_EQ(settings->GetDisplayName(), "Desk 1");
    EXPECT_EQ(settings->GetName(), "bob");
    EXPECT_EQ(settings->GetHttpProxyPort(), 3128);
    EXPECT_EQ(settings->Entries().size(), 18U);

    m_broadcast.PostError(QLCOMMON::ConnectionStatus::Disconnected, 2911, L"Login failed.");
    ASSERT_TRUE(QLTEST::Eventually([&] {
        icon.OnTimer();
        return m_view.texts.back() == L"Login failed.";
    }));

    bool flags[3] = {false, false, false};
    EXPECT_TRUE(icon.GetPermission(&flags[0], &flags[1], &flags[2]));
    EXPECT_TRUE(flags[0] && flags[1] && flags[2]) << "root may write the settings file";
    EXPECT_TRUE(icon.SendRequestAuthen());
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_login.count.load() == 1; }));
    reader->SetView(nullptr);
}

TEST_F(TrayServicePeerTest, ChangedSettingOnlyIsSentAndSnapshotPutsItBack)
{
    auto pipe = std::make_shared<QLCOMMON::NamedPipe>();
    ASSERT_TRUE(pipe->Open(L"tv_agent_gui_msg_from_ui"));
    SettingHandlerGui settings;
    ASSERT_EQ(settings.Load(pipe), QLCOMMON::S_OK);
    settings.SaveSnapshot();
    ASSERT_TRUE(settings.SetDisplayName("Desk 7"));
    ASSERT_EQ(settings.Send(true, pipe), QLCOMMON::S_OK);
    std::unique_ptr<MsgBase> answer;
    ASSERT_EQ(ReadMessage(pipe, answer), QLCOMMON::S_OK);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->type, MSG_RESPONSE_CHG_SETTINGS);
    EXPECT_EQ(answer->result, 0);
    EXPECT_EQ(m_settings->GetDisplayName(), "Desk 7");
    EXPECT_EQ(m_settings->GetName(), "bob") << "an unchanged item was sent";

    settings.RestoreSnapshot();
    EXPECT_EQ(settings.GetDisplayName(), "Desk 1");
}

TEST_F(TrayServicePeerTest, EveryConnectionScramblesFromByteZero)
{
    auto pipe = std::make_shared<QLCOMMON::NamedPipe>();
    StatusManager reader;
    reader.SetView(&m_view);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(pipe->Open(L"tv_agent_gui_msg_from_ui"));
        reader.SetPipes(pipe, nullptr);
        int32_t state = 0;
        int32_t errorFlag = 0;
        EXPECT_TRUE(reader.QueryConnState(&state, &errorFlag)) << "round " << round;
        EXPECT_TRUE(reader.QueryConnState(&state, &errorFlag)) << "round " << round;
        pipe->Close();
    }
    EXPECT_EQ(m_view.states.size(), 6U);
}

TEST(TrayServerCheck, ServerOfAnotherUserHearsNothing)
{
    if (!QLTEST::CanChangeIdentity()) {
        GTEST_SKIP() << "needs root to run a server as another user";
    }
    QLTEST::PipeFolder pipes;
    const fs::path theirs = pipes.Scratch() / "theirs";
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms(0755));
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    QLPLATFORM::RuntimeFolder::Pin(theirs.string());

    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The server takes whatever connected and tells how many bytes it was sent.
    QLTEST::ChildProcess server(
        [&] {
            ::close(ready[0]);
            ::close(done[1]);
            auto status = std::make_shared<QLCOMMON::NamedPipe>();
            auto request = std::make_shared<QLCOMMON::NamedPipe>();
            const char ok = status->Create(L"tv_agent_gui_msg_from_svc") && status->Listen() &&
                                    request->Create(L"tv_agent_gui_msg_from_ui") && request->Listen()
                                ? 1
                                : 0;
            if (::write(ready[1], &ok, 1) != 1) {
                return 1;
            }
            char ignored = 0;
            if (::read(done[0], &ignored, 1) != 0) {
                return 2;
            }
            uint32_t heard = 0;
            for (const auto& end : {status, request}) {
                uint32_t waiting = 0;
                if (end->Accept() && end->Peek(&waiting)) {
                    heard += waiting;
                }
            }
            return heard == 0 ? 0 : 3;
        },
        QLTEST::Identity{65534, 65534, {}});
    ::close(ready[1]);
    ::close(done[0]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 1);

    {
        IconMgr icon(QLCOMMON::Version(), L"", L"", nullptr);
        icon.OnTimer();
        icon.OnTimer();
        EXPECT_FALSE(icon.RequestPipe()->IsConnected());
        auto direct = std::make_shared<QLCOMMON::NamedPipe>();
        EXPECT_FALSE(direct->Open(L"tv_agent_gui_msg_from_ui"));
        SettingHandlerGui settings;
        EXPECT_EQ(settings.Load(direct), QLCOMMON::E_FAIL);
    }
    ::close(done[1]);
    EXPECT_EQ(server.Wait(), 0) << "the tray wrote to a server of another user";
}

} // namespace
