// The tray program's end of both pipes against a service end that answers as
// each test scripts it: frames split or arriving together, answers late, of
// the wrong type or refusing, broadcasts the tray does not know.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/RuntimeFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/RequestClient.h"
#include "tests/support/ScriptedPipeServer.h"
#include "tray/IStatusView.h"
#include "tray/IconMgr.h"
#include "tray/SettingHandlerGui.h"
#include "tray/StatusManager.h"
#include "win-common/error/Exception.h"
#include "win-common/error/WinErrors.h"
#include "win-common/messages/ReferenceCodes.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingHandler.h"
#include "win-common/pipe/SettingMessage.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLAGENTGUI::SettingHandlerGui;
using QLAGENTGUI::StatusManager;
using QLTEST::RequestClient;
using QLTEST::ScriptedPipeServer;
using Reply = ScriptedPipeServer::Reply;

// Plays the service for the tray's pipe code: one scripted server posts frames on the status pipe,
// the other answers on the request pipe. Helpers build the frames as bytes, so a test can cut
// them, join them or send a wrong one. StatusManager reads the posts and hands accepted ones to a
// view that records them, while IconMgr and SettingHandlerGui send requests and judge the answers.
// A refusal counts as an answer and leaves the request pipe open; a time-out or an answer of the
// wrong type closes it, and the next request needs a new connection.
constexpr wchar_t kStatusPipe[] = L"tv_agent_gui_msg_from_svc";
constexpr wchar_t kRequestPipe[] = L"tv_agent_gui_msg_from_ui";
// Long enough for any loaded machine to pass a scripted answer, short enough
// for a test that waits it out.
constexpr std::chrono::milliseconds kClientWait{3000};

struct Shown {
    int32_t state;
    int32_t errorFlag;
    int32_t refNumber;
    std::wstring text;
};

class RecordingView : public QLAGENTGUI::IStatusView {
public:
    bool ShowStatus(int32_t state, int32_t errorFlag, int32_t refNumber, const std::wstring& text, int32_t,
                    int32_t) override
    {
        // The text arrives by reference and is copied, since the checks run after the call has
        // returned.
        shown.push_back({state, errorFlag, refNumber, text});
        return true;
    }
    void ShowPasswordNotice() override { ++notices; }
    void OnUpdateResult(int32_t result, bool restart) override { updates.emplace_back(result, restart); }

    std::vector<Shown> shown;
    int notices = 0;
    std::vector<std::pair<int32_t, bool>> updates;
};

// The defaults make a state without an error and with result 0, so a test names just the values it
// is about.
std::vector<uint8_t> StateFrame(int32_t status, int32_t errorFlag = 0, const std::wstring& text = L"",
                                int32_t refNumber = 0, int32_t result = 0)
{
    ConnectionState state;
    state.status = status;
    state.errorFlag = errorFlag;
    state.text = text;
    state.refNumber = refNumber;
    state.result = result;
    return RequestClient::Frame(state);
}

std::vector<uint8_t> SettingsFrame(const std::vector<SettingItem>& items, int32_t result = 0)
{
    SettingMessage message;
    // SetItems gets the address of the caller's list, often a temporary, so the frame is built
    // here while that list still exists.
    message.SetItems(result, &items);
    return RequestClient::Frame(message);
}

// The kind follows from the type the value holds, not from the key. That lets a test put a number
// under a key meant for text, as with GroupName and 5. Callers spell out std::string and int32_t
// so that the intended type is held.
SettingItem Item(const std::string& key, const QLCOMMON::SettingHandler::Value& value)
{
    const auto kind = std::visit(
        [](const auto& v) -> int32_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return QLCOMMON::CFG_TYPE_STRING;
            } else if constexpr (std::is_same_v<T, bool>) {
                return QLCOMMON::CFG_TYPE_BOOL;
            } else {
                // Whatever is neither string nor bool is marked as a 32-bit number, so a further
                // type in Value would need its own branch.
                return QLCOMMON::CFG_TYPE_INT32;
            }
        },
        value);
    return SettingItem{key, kind, QLCOMMON::SettingHandler::Encode(value)};
}

std::vector<uint8_t> Concat(std::vector<uint8_t> first, const std::vector<uint8_t>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class TrayPipeClientTest : public testing::Test {
protected:
    void SetUp() override { m_reader->SetView(&m_view); }

    // The status pipe open to the scripted service, for the status reader.
    void OpenStatus()
    {
        ASSERT_TRUE(m_status->Open(kStatusPipe));
        m_reader->SetPipes(m_request, m_status);
        // Open can succeed before the server has accepted the connection, and a frame pushed that
        // early would have nobody to go to. The count is of all connections so far, so this helper
        // suits the first one in a test.
        ASSERT_TRUE(QLTEST::Eventually([this] { return m_statusServer.Connections() == 1; }));
    }
    // There is no wait for the server here: the tray speaks first on this pipe. Tests call it
    // again to reopen the same pipe object after a failed request has closed it.
    void OpenRequest()
    {
        ASSERT_TRUE(m_request->Open(kRequestPipe));
        m_reader->SetPipes(m_request, m_status);
    }
    // Waits until the status pipe holds that many bytes.
    bool Holds(uint32_t bytes)
    {
        return QLTEST::Eventually([&] {
            uint32_t waiting = 0;
            // Peek leaves the bytes for the reader. The count has to match exactly, so bytes left
            // over from an earlier frame make the wait fail too.
            return m_status->Peek(&waiting) && waiting == bytes;
        });
    }

    // Declared first so that it is set up before the two servers and outlives them.
    QLTEST::PipeFolder m_pipes;
    ScriptedPipeServer m_statusServer{kStatusPipe};
    ScriptedPipeServer m_requestServer{kRequestPipe};
    std::shared_ptr<QLCOMMON::NamedPipe> m_status = std::make_shared<QLCOMMON::NamedPipe>(kClientWait);
    std::shared_ptr<QLCOMMON::NamedPipe> m_request = std::make_shared<QLCOMMON::NamedPipe>(kClientWait);
    RecordingView m_view;
    // Declared after the view it points to, so the fixture lets go of the reader first.
    std::shared_ptr<StatusManager> m_reader = std::make_shared<StatusManager>();
};

// The cuts are chosen by position: 4 bytes are left in the pipe for a later tick, 9 falls inside
// the 16-byte header and 30 in the body behind it.
TEST_F(TrayPipeClientTest, PostSplitAcrossReadsIsShownOnceWhole)
{
    OpenStatus();
    const std::vector<uint8_t> frame = StateFrame(2, 0, L"connected to the server");
    // Four bytes or fewer are left for the next tick.
    m_statusServer.Push({{frame.begin(), frame.begin() + 4}});
    ASSERT_TRUE(Holds(4));
    EXPECT_TRUE(m_reader->ReadStatus());
    EXPECT_TRUE(m_view.shown.empty());

    // The rest in pieces: the reader waits for the whole frame.
    m_statusServer.Push({{frame.begin() + 4, frame.begin() + 9},
                         {frame.begin() + 9, frame.begin() + 30},
                         {frame.begin() + 30, frame.end()}});
    // A tick may come before the next piece has arrived; it still has to return true, since a
    // frame that is not yet there is no failure.
    ASSERT_TRUE(QLTEST::Eventually([this] {
        EXPECT_TRUE(m_reader->ReadStatus());
        return !m_view.shown.empty();
    }));
    ASSERT_EQ(m_view.shown.size(), 1U);
    EXPECT_EQ(m_view.shown[0].state, 2);
    EXPECT_EQ(m_view.shown[0].text, L"connected to the server");
}

TEST_F(TrayPipeClientTest, PostsArrivingTogetherAreShownInOrderInOneRead)
{
    OpenStatus();
    ResponseCheckForUpdates update;
    update.result = 0;
    update.outcome = 7;
    update.restart = false;
    const std::vector<uint8_t> all =
        Concat(Concat(StateFrame(1), StateFrame(0, 1, L"Login failed.", 2911)), RequestClient::Frame(update));
    m_statusServer.Push({all});
    // All bytes must be there before the single read, or it could rightly stop after the first
    // frames and the counts below would vary.
    ASSERT_TRUE(Holds(static_cast<uint32_t>(all.size())));
    EXPECT_TRUE(m_reader->ReadStatus());
    ASSERT_EQ(m_view.shown.size(), 2U);
    EXPECT_EQ(m_view.shown[0].state, 1);
    EXPECT_EQ(m_view.shown[1].state, 0);
    EXPECT_EQ(m_view.shown[1].refNumber, 2911);
    // The view is given the outcome, 7, and not the result, 0, and the update does not appear
    // among the shown states.
    EXPECT_EQ(m_view.updates, (std::vector<std::pair<int32_t, bool>>{{7, false}}));
}

// A failure the service posts without a text is still a state to show; turning
// it down would reconnect without end, as every new connection gets it again.
TEST_F(TrayPipeClientTest, ErrorWithoutTextIsShownNotReconnectedFor)
{
    OpenStatus();
    const std::vector<uint8_t> frame = StateFrame(0x8000, 1, L"", 0);
    m_statusServer.Push({frame});
    ASSERT_TRUE(Holds(static_cast<uint32_t>(frame.size())));
    EXPECT_TRUE(m_reader->ReadStatus());
    ASSERT_EQ(m_view.shown.size(), 1U);
    EXPECT_EQ(m_view.shown[0].state, 0x8000);
    EXPECT_EQ(m_view.shown[0].errorFlag, 1);

    // The same kind of failure again, this time as the answer to a query and not as a post.
    OpenRequest();
    m_requestServer.Script({{StateFrame(0, 1, L"")}});
    int32_t state = 0;
    int32_t errorFlag = 0;
    EXPECT_TRUE(m_reader->QueryConnState(&state, &errorFlag));
    EXPECT_EQ(errorFlag, 1);
    // The count spans both halves of the test: the posted failure and the queried one together
    // bring one notice.
    EXPECT_EQ(m_view.notices, 1);
    EXPECT_TRUE(m_request->IsConnected());
}

TEST_F(TrayPipeClientTest, BroadcastsTheTrayCannotTakeEndTheRead)
{
    // Frame with three values makes a header alone from type, version and result.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
        {"settings-changed notice", RequestClient::Frame(MSG_UPDATE_SETTINGS, 1, 0)},
        {"state with a failure result", StateFrame(2, 0, L"", 0, QLCOMMON::E_FAIL)},
        {"answer type on the status pipe", RequestClient::Frame(MSG_RESPONSE_AUTHEN, 1, 0)},
        {"another version", RequestClient::Frame(MSG_CONNECTION_STATE, 2, 0)},
    };
    OpenStatus();
    for (const auto& [what, frame] : cases) {
        SCOPED_TRACE(what);
        m_statusServer.Push({frame});
        ASSERT_TRUE(Holds(static_cast<uint32_t>(frame.size())));
        // False reports the post as not taken but does not close the pipe: the next case is pushed
        // on the same connection, and Holds needs it open.
        EXPECT_FALSE(m_reader->ReadStatus());
        uint32_t waiting = 0;
        // Bytes left behind would be read as the start of the next frame and would also spoil the
        // exact count in the next case.
        EXPECT_TRUE(!m_status->Peek(&waiting) || waiting == 0) << "the frame was not taken whole";
    }
    EXPECT_TRUE(m_view.shown.empty());
}

TEST_F(TrayPipeClientTest, LateAnswerNeverStandsForTheNextRequest)
{
    OpenRequest();
    // The first answer comes after the tray gave up waiting.
    m_requestServer.Script({{{}, StateFrame(3)}, {StateFrame(2)}});
    int32_t state = 0;
    int32_t errorFlag = 0;
    // The query waits out the 3 seconds of kClientWait, sets the state to -1 and closes the pipe.
    // The close is what keeps the late state 3 from being read as the answer to the next request.
    EXPECT_FALSE(m_reader->QueryConnState(&state, &errorFlag));
    EXPECT_EQ(state, -1);
    EXPECT_FALSE(m_request->IsConnected()) << "the request pipe stays open after a time-out";

    OpenRequest();
    EXPECT_TRUE(m_reader->QueryConnState(&state, &errorFlag));
    EXPECT_EQ(state, 2) << "the late answer was taken for the next one";
    // The late answer belonged to the first connection; the second query ran on a new one and got
    // state 2.
    EXPECT_EQ(m_requestServer.Connections(), 2);
}

TEST_F(TrayPipeClientTest, WrongTypedAnswerClosesTheRequestPipe)
{
    ResponsePermission permission;
    permission.result = 0;
    // The answers fail for different reasons: a valid message of another type, a type that is no
    // answer, and the right type with nothing behind its header.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases{
        {"permission for a state query", RequestClient::Frame(permission)},
        {"type without a class", RequestClient::Frame(MSG_UPDATE_SETTINGS, 1, 0)},
        {"malformed state", RequestClient::Frame(MSG_CONNECTION_STATE, 1, 0)},
    };
    for (const auto& [what, frame] : cases) {
        SCOPED_TRACE(what);
        // Each case ends with the pipe closed, so each one opens it anew.
        OpenRequest();
        m_requestServer.Script({{frame}});
        int32_t state = 0;
        int32_t errorFlag = 0;
        EXPECT_FALSE(m_reader->QueryConnState(&state, &errorFlag));
        EXPECT_FALSE(m_request->IsConnected());
    }
    EXPECT_TRUE(m_view.shown.empty());
}

TEST_F(TrayPipeClientTest, ConnectAndDisconnectAnswers)
{
    QLAGENTGUI::IconMgr icon(QLCOMMON::Version(), L"", L"", nullptr);
    const auto pipe = icon.RequestPipe();
    // Not open: the write fails.
    EXPECT_THROW(
        {
            try {
                icon.SendRequestAuthen();
            } catch (const QLCOMMON::Exception& e) {
                EXPECT_TRUE(e.IsCode(QLCOMMON::RC_000_007));
                // Thrown on so that EXPECT_THROW still sees it; the catch is there to check the
                // code.
                throw;
            }
        },
        QLCOMMON::Exception);

    ASSERT_TRUE(pipe->Open(kRequestPipe));
    // The answers are used in the order of the requests, whatever is asked, so the third one, a
    // login answer, meets a logout request.
    m_requestServer.Script({{RequestClient::Frame(MSG_RESPONSE_AUTHEN, 1, 0)},
                            {RequestClient::Frame(MSG_RESPONSE_LOGOUT, 1, RESULT_NOT_PERMITTED)},
                            {RequestClient::Frame(MSG_RESPONSE_AUTHEN, 1, 0)}});
    EXPECT_TRUE(icon.SendRequestAuthen());
    EXPECT_FALSE(icon.SendRequestLogout()) << "refused for lack of permission";
    EXPECT_TRUE(pipe->IsConnected()) << "a refusal is an answer";
    // An answer to another request.
    EXPECT_THROW(
        {
            try {
                icon.SendRequestLogout();
            } catch (const QLCOMMON::Exception& e) {
                EXPECT_TRUE(e.IsCode(QLCOMMON::RC_029_004));
                throw;
            }
        },
        QLCOMMON::Exception);
    EXPECT_FALSE(pipe->IsConnected());
    // The first login attempt is not in the list, as its write failed before the pipe was open.
    EXPECT_EQ(m_requestServer.Requests(),
              (std::vector<uint32_t>{MSG_REQUEST_AUTHEN, MSG_REQUEST_LOGOUT, MSG_REQUEST_LOGOUT}));
}

TEST_F(TrayPipeClientTest, PermissionFlagsOnlyFromACleanAnswer)
{
    QLAGENTGUI::IconMgr icon(QLCOMMON::Version(), L"", L"", nullptr);
    bool flags[3] = {false, false, false};
    EXPECT_FALSE(icon.GetPermission(&flags[0], &flags[1], &flags[2])) << "no request pipe";

    ASSERT_TRUE(icon.RequestPipe()->Open(kRequestPipe));
    ResponsePermission permission;
    permission.result = 0;
    permission.flags = {true, false, true};
    m_requestServer.Script(
        {{RequestClient::Frame(permission)}, {RequestClient::Frame(MSG_RESPONSE_PERMISSION, 1, RESULT_NOT_PERMITTED)}});
    EXPECT_TRUE(icon.GetPermission(&flags[0], &flags[1], &flags[2]));
    EXPECT_TRUE(flags[0] && !flags[1] && flags[2]);
    // Now all three flags are true, so a refusal that wrote cleared values into any of them would
    // show.
    flags[1] = true;
    EXPECT_FALSE(icon.GetPermission(&flags[0], &flags[1], &flags[2]));
    EXPECT_TRUE(flags[0] && flags[1] && flags[2]) << "the flags were changed by a refusal";
}

TEST_F(TrayPipeClientTest, SettingsAnswerTakesKnownItemsOfTheirKindOnly)
{
    OpenRequest();
    SettingHandlerGui settings;
    ASSERT_TRUE(settings.SetDisplayName("Desk 1"));
    m_requestServer.Script({{SettingsFrame({Item("DisplayName", std::string("Desk 7")), Item("Bogus", std::string("x")),
                                            Item("GroupName", int32_t{5}), Item("HttpProxyPort", int32_t{3128}),
                                            Item("AutoLogin", true)})}});
    // Unsuitable items are passed over one by one and do not fail the answer: the port and the
    // login flag come after the unknown key and the wrong kind, yet are taken.
    EXPECT_EQ(settings.Load(m_request), QLCOMMON::S_OK);
    EXPECT_EQ(settings.GetDisplayName(), "Desk 7");
    EXPECT_EQ(settings.GetGroupName(), "") << "an item of the wrong kind was taken";
    EXPECT_EQ(settings.GetHttpProxyPort(), 3128);
    EXPECT_TRUE(settings.GetAutoLogin());
    EXPECT_EQ(m_requestServer.Requests(), std::vector<uint32_t>{MSG_REQUEST_SETTINGS});
}

TEST_F(TrayPipeClientTest, SettingsAnswersThatAreNotTaken)
{
    SettingItem shortNumber = Item("HttpProxyPort", int32_t{8080});
    // The kind still says number but the value is one byte short. Unlike an item of the wrong
    // kind, this refuses the whole answer, so the name "Other" sent ahead of it must not be taken
    // either.
    shortNumber.value.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> frame;
        int32_t result;
        bool stillOpen;
    } cases[] = {
        {"refused", SettingsFrame({}, RESULT_NOT_PERMITTED), RESULT_NOT_PERMITTED, true},
        {"number of the wrong width", SettingsFrame({Item("DisplayName", std::string("Other")), shortNumber}),
         QLCOMMON::E_FAIL, true},
        {"another type", RequestClient::Frame(MSG_RESPONSE_CHG_SETTINGS, 1, 0), RESULT_WRONG_TYPE, false},
        {"no answer", {}, QLCOMMON::E_FAIL, false},
    };
    SettingHandlerGui settings;
    ASSERT_TRUE(settings.SetDisplayName("Desk 1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Just the cases that close the pipe need a new connection; after the others the same one
        // goes on serving.
        if (!m_request->IsConnected()) {
            OpenRequest();
        }
        // With nothing scripted the server stays silent, and Load has to give up by itself after
        // the client's wait.
        if (!c.frame.empty()) {
            m_requestServer.Script({{c.frame}});
        }
        EXPECT_EQ(settings.Load(m_request), c.result);
        EXPECT_EQ(m_request->IsConnected(), c.stillOpen);
        // One settings object goes through all cases, so a value taken from any refused answer
        // would still show in the later ones.
        EXPECT_EQ(settings.GetDisplayName(), "Desk 1");
    }
    EXPECT_EQ(settings.Load(nullptr), QLCOMMON::E_FAIL);
}

// The icon window's tick: the service's notice that its settings changed makes
// the tray reconnect in the same tick, which asks for the state and the
// settings again, each new connection scrambling from byte 0.
TEST_F(TrayPipeClientTest, SettingsChangedNoticeReconnectsAndReloadsInOneTick)
{
    QLAGENTGUI::IconMgrParts parts;
    parts.settings = std::make_shared<SettingHandlerGui>();
    parts.statusReader = m_reader;
    // A second owner is kept because parts is moved into the window below, and the test still has
    // to read the settings.
    const std::shared_ptr<SettingHandlerGui> settings = parts.settings;
    QLAGENTGUI::IconMgr icon(QLCOMMON::Version(), L"", L"", nullptr, std::move(parts));
    // Set again after the window is built, so that the recording view is the one in use whatever
    // the constructor has set.
    m_reader->SetView(&m_view);
    // Two answers for each connection, the state and then the settings; the values 2 and 3 tell
    // which connection they came through.
    m_requestServer.Script({{StateFrame(2)},
                            {SettingsFrame({Item("DisplayName", std::string("Desk 2"))})},
                            {StateFrame(3)},
                            {SettingsFrame({Item("DisplayName", std::string("Desk 3"))})}});
    icon.OnTimer();
    EXPECT_EQ(m_requestServer.Requests(), (std::vector<uint32_t>{MSG_QUERY_CONN_STATE, MSG_REQUEST_SETTINGS}));
    EXPECT_EQ(settings->GetDisplayName(), "Desk 2");

    const std::vector<uint8_t> notice = RequestClient::Frame(MSG_UPDATE_SETTINGS, 1, 0);
    m_statusServer.Push({notice});
    // Ticks before the notice has come change nothing.
    ASSERT_TRUE(QLTEST::Eventually([&] {
        icon.OnTimer();
        return m_statusServer.Connections() == 2;
    }));
    // No tick follows the one after which the second connection was seen, so the new state and
    // settings must already have been asked for.
    EXPECT_EQ(m_requestServer.Connections(), 2);
    EXPECT_EQ(m_requestServer.Requests(), (std::vector<uint32_t>{MSG_QUERY_CONN_STATE, MSG_REQUEST_SETTINGS,
                                                                 MSG_QUERY_CONN_STATE, MSG_REQUEST_SETTINGS}));
    EXPECT_EQ(settings->GetDisplayName(), "Desk 3");
    // Each request is a header alone: size 16, version 1, result -1.
    for (const MsgHeader& header : m_requestServer.Headers()) {
        EXPECT_EQ(header.size, 16U);
        EXPECT_EQ(header.version, 1U);
        EXPECT_EQ(header.result, -1);
    }
    // One state per connection: 2 from the first, 3 from the second. The notice itself shows
    // nothing.
    ASSERT_EQ(m_view.shown.size(), 2U);
    EXPECT_EQ(m_view.shown[1].state, 3);
}

} // namespace
