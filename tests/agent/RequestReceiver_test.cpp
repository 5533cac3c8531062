/*
 * Drives a RequestReceiver over a real socket in a temporary runtime folder and checks both what a
 * tray client gets back and what the service side is left with. The fixture writes and loads a
 * settings file, posts a first status and wires the receiver to a recording login queue, a
 * scripted updater and a stop counter. A test then calls Start, sends frames through RequestClient
 * and compares the replies with the recorded login codes, the updater's counters, the settings in
 * memory and the file read afresh. The receiver and the update check run on threads of their own,
 * so effects that may come after a reply are polled with Eventually.
 */
#include "agent/RequestReceiver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "agent/AppMgr.h"
#include "agent/BroadCastStatus.h"
#include "agent/ILoginMessages.h"
#include "agent/SettingHandlerService.h"
#include "agent/SettingMgr.h"
#include "agent/SettingReaders.h"
#include "agent/StatusSender.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/HookRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/QuietClientUpdater.h"
#include "tests/support/RawPipeClient.h"
#include "tests/support/RequestClient.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/LogHooks.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/PipeName.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingHandler.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/text/StringUtils.h"

namespace {

namespace fs = std::filesystem;
using namespace QLCOMMON;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLAGENT::ILoginMessages;
using QLAGENT::RequestReceiver;
using QLAGENT::SettingHandlerService;
using QLAGENT::SettingMgr;
using QLTEST::RequestClient;

// Takes the place of the login queue: it keeps the posted codes in their order, or throws when a
// test asks for a failure. The receiver posts from its own thread while the test reads, hence the
// lock around the list.
class RecordingLogin : public ILoginMessages {
public:
    // The failure is decided before the code is stored, so a throwing call leaves nothing in
    // Codes(). The failure test counts on that when it expects one code after two throws and one
    // good call.
    int32_t SendMsg(int32_t code) override
    {
        // A failure of any kind in the middle of serving a client.
        switch (failure.load()) {
        case Failure::StandardException:
            throw std::runtime_error("login queue broken");
        case Failure::OtherException:
            // An int is not derived from std::exception, so a handler for standard exceptions
            // misses it and a catch-all is needed.
            throw 42;
        case Failure::None:
            break;
        }
        std::lock_guard guard(m_lock);
        m_codes.push_back(code);
        return 0;
    }
    enum class Failure { None, StandardException, OtherException };
    // Atomic because the test switches it while the receiver's thread may be about to read it.
    std::atomic<Failure> failure{Failure::None};
    bool IsLoggedIn() override { return false; }
    // Hands out a copy made under the lock, so the caller can compare it while further codes
    // arrive.
    std::vector<int32_t> Codes() const
    {
        std::lock_guard guard(m_lock);
        return m_codes;
    }

private:
    mutable std::mutex m_lock;
    std::vector<int32_t> m_codes;
};

// An updater whose requested check hands its outcome over when the test says.
class ScriptedUpdater : public QLTEST::QuietClientUpdater {
public:
    // Destroying a std::thread that is still joinable ends the process, so the check is joined
    // here. The join waits until Finish has been called: a test that starts a check must also
    // finish it, or it hangs at this point.
    ~ScriptedUpdater() override
    {
        if (m_check.joinable()) {
            m_check.join();
        }
    }
    void SetProxy(const ProxyInfo&) override { ++proxySets; }
    int64_t GetAutoUpdateLastCheck() override { return 1700000123; }

    // Returns at once and leaves a thread waiting for Finish, which gives the test a check that
    // runs for as long as it likes. The result goes to the callback on that thread, not on the
    // caller's.
    int32_t StartCheckForUpdates(bool force, ResultCallback onResult) override
    {
        ++starts;
        forced = force;
        // Assigning to a joinable std::thread would end the process, so the previous check is
        // joined first. This happens before m_lock is taken, because that thread needs the lock to
        // wake from its wait.
        if (m_check.joinable()) {
            m_check.join();
        }
        std::lock_guard guard(m_lock);
        // Cleared under the lock before the new thread exists; otherwise the release of the
        // previous check would let this one through at once.
        m_released = false;
        m_check = std::thread([this, onResult] {
            std::unique_lock wait(m_lock);
            m_cv.wait(wait, [this] { return m_released; });
            // The callback runs without m_lock, so code it reaches can call back into this updater
            // without a deadlock.
            wait.unlock();
            onResult(m_result, ClientUpdateInfoItem{});
            // Counted after the callback has returned, so whoever sees the count rise also sees
            // what the callback did.
            ++outcomes;
        });
        return 0;
    }

    // The running check hands this result over.
    void Finish(uint32_t result)
    {
        // Must come after the check was started, since starting resets m_released and an earlier
        // release would be lost. The tests make sure of this by first reading the reply to a later
        // request.
        std::lock_guard guard(m_lock);
        m_result = result;
        m_released = true;
        m_cv.notify_all();
    }

    std::atomic<int> starts{0};
    std::atomic<int> outcomes{0};
    std::atomic<int> proxySets{0};
    std::atomic<bool> forced{false};

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_released = false;
    uint32_t m_result = 0;
    std::thread m_check;
};

SettingItem Text(const std::string& key, const std::string& value)
{
    return SettingItem{key, CFG_TYPE_STRING, SettingHandler::Encode(SettingHandler::Value(value))};
}

SettingItem Int32(const std::string& key, int32_t value)
{
    return SettingItem{key, CFG_TYPE_INT32, SettingHandler::Encode(SettingHandler::Value(value))};
}

std::vector<uint8_t> ChangeFrame(const std::vector<SettingItem>& items)
{
    // The message is given a pointer to the items; they belong to the caller and outlive the
    // message, which is gone when the frame has been built.
    SettingMessage message;
    message.SetItems(0, &items);
    return RequestClient::Frame(message);
}

int Mismatch(const char* what)
{
    // Goes to stderr, which also works from a child process, where a failed gtest assertion would
    // not reach the parent's test. The 1 returned is added to the caller's count.
    std::fprintf(stderr, "mismatch: %s\n", what);
    return 1;
}

// Every request of the table with its reply, as a tray program of the given
// permission sees it; the number of replies that were not as expected. Runs in
// a child process of another user too, so it reports instead of asserting.
int RunTable(const fs::path& socket, bool permitted, int32_t status)
{
    // Both queries, for connection state and for permission, succeed for anyone. The other
    // requests that have a reply carry this result.
    const int32_t gated = permitted ? 0 : RESULT_NOT_PERMITTED;
    RequestClient tray(socket);
    int mismatches = 0;
    int32_t result = E_FAIL;

    tray.Request(MSG_QUERY_CONN_STATE);
    const auto state = tray.NextOf<ConnectionState>(&result);
    // The null check comes first, so a missing reply is counted as a mismatch and its fields are
    // not touched.
    mismatches += !state || result != 0 || state->status != status ? Mismatch("connection state") : 0;

    tray.Request(MSG_REQUEST_SETTINGS);
    const auto settings = tray.NextOf<SettingMessage>(&result);
    // A refused client still gets a settings message, but one without items; a permitted client
    // gets 18.
    mismatches +=
        !settings || result != gated || settings->items.size() != (permitted ? 18U : 0U) ? Mismatch("settings") : 0;

    tray.Request(MSG_QUERY_PERMISSION);
    const auto permission = tray.NextOf<ResponsePermission>(&result);
    // The three flags move together: write access to the settings file turns them all on, and
    // without it they are all off.
    mismatches +=
        !permission || result != 0 || permission->flags != std::array<bool, 3>{permitted, permitted, permitted}
            ? Mismatch("permission")
            : 0;

    tray.Request(MSG_REQUEST_AUTHEN);
    mismatches += !tray.NextOf<ResponseAuthen>(&result) || result != gated ? Mismatch("connect") : 0;

    // Reconnect and update check have no reply: the next reply is the logout's.
    tray.Request(MSG_REQUEST_RELOGIN);
    tray.Request(MSG_REQUEST_CHECK_FOR_UPDATES);
    tray.Request(MSG_REQUEST_LOGOUT);
    mismatches += !tray.NextOf<ResponseLogout>(&result) || result != gated ? Mismatch("disconnect") : 0;

    // Comes last and leaves a trace in the file: the caller looks for "Desk 7" after a permitted
    // run and for unchanged bytes after a refused one.
    tray.Send(ChangeFrame({Text("DisplayName", "Desk 7")}));
    mismatches += !tray.NextOf<ResponseChgSettings>(&result) || result != gated ? Mismatch("settings change") : 0;
    return mismatches;
}

// A request server on a real socket in the test's runtime folder, with the
// service's settings file in a program folder that every user can reach.
class RequestReceiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLCOMMON::SetLogHook(&QLAGENT::AppMgr::WriteLogLine);
        fs::create_directory(m_program);
        // Set explicitly, since the mode given by create_directory is cut down by the umask and
        // the child of another user has to get in.
        fs::permissions(m_program, fs::perms(0755));
        m_settings->m_program_folder = StringUtils::StringToWstring(m_program.string()) + L"/";
        WriteSettings("Name = bob\nDisplayName = Desk 1\nHttpProxyPort = 3128\nAutoLogin = 0\n");
        // Posted before the receiver starts, so a query of the connection state has an answer from
        // the beginning. The 2 is the status that the tests pass to RunTable.
        m_broadcast.PostStatus(2, 0, L"", 0);
    }
    void TearDown() override
    {
        // The receiver goes while the log hook and the parts it points to are still in place;
        // clearing the hook first would lose what it logs on its way out.
        m_receiver.reset();
        QLCOMMON::SetLogHook(nullptr);
    }

    void WriteSettings(const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before Load reads it.
        std::ofstream(SettingsPath()) << text;
        ::chmod(SettingsPath().c_str(), 0644);
        ASSERT_EQ(m_settings->Load(), 2);
    }

    // Builds the receiver from the fixture's members and starts it. By default it returns once the
    // socket exists, so that a client can connect straight away; a test in which the socket cannot
    // be made at first passes false.
    void Start(bool waitForSocket = true)
    {
        RequestReceiver::Parts parts;
        // The parts are plain pointers to members of the fixture, so the receiver must not outlive
        // it.
        parts.settings = m_settings.get();
        parts.login = &m_login;
        parts.updater = &m_updater;
        parts.proxy = QLAGENT::ProxyStore();
        parts.broadcast = &m_broadcast;
        // A wish to stop the service is counted, so a test can check that none was made.
        parts.requestStop = [this] { ++m_stops; };
        m_receiver = std::make_unique<RequestReceiver>(std::move(parts));
        m_receiver->Start();
        if (waitForSocket) {
            // A failed ASSERT leaves this helper, not the test that called it; the test goes on
            // with a failure recorded.
            ASSERT_TRUE(QLTEST::Eventually([this] { return fs::exists(Socket()); }));
        }
    }

    // Lets the running update check hand its outcome over and waits until it has.
    void FinishCheck(uint32_t result)
    {
        // Read before the release. Taken afterwards, it could already include this outcome, and
        // the wait for a larger number would time out.
        const int before = m_updater.outcomes;
        m_updater.Finish(result);
        ASSERT_TRUE(QLTEST::Eventually([this, before] { return m_updater.outcomes > before; }));
    }

    // The file name is the pipe name of a receiver without a service id, as the name test below
    // spells it out.
    fs::path Socket() const { return m_pipes.Path() / "tv_agent_gui_msg_from_ui"; }
    fs::path SettingsPath() const { return m_program / "tvcln.cfg"; }
    // Reads the raw bytes, so that a rewrite with the same values but another layout also shows up
    // as a change.
    std::string FileBytes() const
    {
        std::ifstream in(SettingsPath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // The settings as a fresh store reads them from the file.
    std::unique_ptr<SettingMgr> Reloaded() const
    {
        // A separate store, because the running one could hold a value that never reached the
        // file.
        auto store = std::make_unique<SettingMgr>();
        store->m_program_folder = m_settings->m_program_folder;
        // EXPECT and not ASSERT: the fatal form needs a function returning void.
        EXPECT_EQ(store->Load(), 2);
        return store;
    }

    // The order of these members matters. m_program is built from m_pipes and must come after it,
    // and the receiver comes last so that it is destroyed before the parts it points to.
    QLTEST::PipeFolder m_pipes;
    QLTEST::LogCapture m_log;
    QLTEST::HookRecorder m_hooks;
    fs::path m_program = m_pipes.Scratch() / "program";
    std::unique_ptr<SettingMgr> m_settings = std::make_unique<SettingMgr>();
    RecordingLogin m_login;
    ScriptedUpdater m_updater;
    QLAGENT::BroadCastStatus m_broadcast{L""};
    std::atomic<int> m_stops{0};
    std::unique_ptr<RequestReceiver> m_receiver;
};

TEST(RequestReceiverName, ServiceIdFollowsAnUnderscore)
{
    // Neither receiver is started, so no settings, login or updater is given. Each gets its own
    // copy of the parts, so they can be changed for the second.
    RequestReceiver::Parts parts;
    EXPECT_EQ(RequestReceiver(parts).PipeName(), L"tv_agent_gui_msg_from_ui");
    parts.serviceId = L"7";
    EXPECT_EQ(RequestReceiver(parts).PipeName(), L"tv_agent_gui_msg_from_ui_7");
}

TEST_F(RequestReceiverTest, PermittedClientIsServedEveryRequest)
{
    Start();
    EXPECT_EQ(RunTable(Socket(), true, 2), 0);
    // In the order of the requests: connect, reconnect, disconnect and, for the saved settings
    // change, the cancelled error status. The queries and the update check post nothing here.
    EXPECT_EQ(m_login.Codes(),
              (std::vector<int32_t>{ILoginMessages::MSG_START_LOGIN_RETRY, ILoginMessages::MSG_RELOGIN,
                                    ILoginMessages::MSG_LOGOUT, ILoginMessages::MSG_CANCEL_ERROR_STATUS}));
    EXPECT_EQ(m_updater.starts, 1);
    EXPECT_TRUE(m_updater.forced);
    EXPECT_EQ(Reloaded()->GetDisplayName(), "Desk 7");
    // Releases the check that the table's request started; the updater's destructor would wait for
    // it forever.
    FinishCheck(0);
}

TEST_F(RequestReceiverTest, ClientWithoutWriteAccessChangesNothing)
{
    Start();
    const std::string before = FileBytes();
    // Mode bits do not hold root back, so a root run needs a client that is another user. Without
    // root the client owns the file, and taking away its write bits is enough.
    if (QLTEST::CanChangeIdentity()) {
        // Another user, for whom the root-owned 0644 file is read-only.
        QLTEST::ChildProcess tray([this] { return RunTable(Socket(), false, 2); }, QLTEST::Identity{65534, 65534, {}});
        // The child returns the number of mismatches and has already named each one on stderr.
        EXPECT_EQ(tray.Wait(), 0);
    } else {
        ::chmod(SettingsPath().c_str(), 0444);
        EXPECT_EQ(RunTable(Socket(), false, 2), 0);
    }
    // The receiver runs in this process even when the client was a child, so these recorders have
    // seen whatever the refused requests caused.
    EXPECT_TRUE(m_login.Codes().empty());
    EXPECT_EQ(m_updater.starts, 0);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(m_settings->GetDisplayName(), "Desk 1");
}

TEST_F(RequestReceiverTest, MissingSettingsFilePermitsNoOne)
{
    Start();
    // Removed after the start, when the store has already loaded its values: permission has to
    // follow the file as it is when the request comes, not as it was at loading.
    fs::remove(SettingsPath());
    RequestClient tray(Socket());
    tray.Request(MSG_QUERY_PERMISSION);
    const auto permission = tray.NextOf<ResponsePermission>();
    ASSERT_NE(permission, nullptr);
    EXPECT_EQ(permission->flags, (std::array<bool, 3>{false, false, false}));
    tray.Request(MSG_REQUEST_AUTHEN);
    // Starts as 0, a success, so the check below fails if the reply does not set it.
    int32_t result = 0;
    EXPECT_NE(tray.NextOf<ResponseAuthen>(&result), nullptr);
    EXPECT_EQ(result, RESULT_NOT_PERMITTED);
    EXPECT_FALSE(fs::exists(SettingsPath())) << "the permission test created the settings file";
}

TEST_F(RequestReceiverTest, SettingsReadBackAsTheFileHoldsThem)
{
    Start();
    RequestClient tray(Socket());
    tray.Request(MSG_REQUEST_SETTINGS);
    const auto settings = tray.NextOf<SettingMessage>();
    ASSERT_NE(settings, nullptr);
    // The expected list comes from a fresh store read from the file, in the order in which the
    // service collects it. Key, kind and encoded bytes must agree item by item.
    const std::vector<SettingItem> file = SettingHandlerService().Collect(*Reloaded());
    // Fatal, because the loop below indexes both lists by the size of one.
    ASSERT_EQ(settings->items.size(), file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        EXPECT_EQ(settings->items[i].key, file[i].key);
        EXPECT_EQ(settings->items[i].kind, file[i].kind);
        EXPECT_EQ(settings->items[i].value, file[i].value) << file[i].key;
    }
    EXPECT_EQ(settings->items[9].key, "HttpProxyPort");
    // 3128 is 0x0C38, which as four bytes, lowest first, gives 38 0C 00 00.
    EXPECT_EQ(settings->items[9].value, (std::vector<uint8_t>{0x38, 0x0C, 0, 0}));
}

TEST_F(RequestReceiverTest, ChangeIsSavedAndReadBack)
{
    Start();
    RequestClient tray(Socket());
    // The proxy may have been set during the start already, so the check is for growth from here
    // on and not for a fixed number.
    const int proxySets = m_updater.proxySets;
    // Passwords are stored encrypted: any text fits.
    tray.Send(ChangeFrame({Text("DisplayName", "Desk 7"), Int32("HttpProxyPort", 8080), Text("Pass", " p#;w\td "),
                           Text("NoSuchSetting", "x"), Int32("Name", 5)}));
    int32_t result = E_FAIL;
    ASSERT_NE(tray.NextOf<ResponseChgSettings>(&result), nullptr);
    EXPECT_EQ(result, 0);
    const std::unique_ptr<SettingMgr> file = Reloaded();
    EXPECT_EQ(file->GetDisplayName(), "Desk 7");
    EXPECT_EQ(file->GetHttpProxyPort(), 8080);
    EXPECT_EQ(file->GetPass(), " p#;w\td ");
    EXPECT_EQ(file->GetName(), "bob");
    // The whole change posts one message, however many items it carries.
    EXPECT_EQ(m_login.Codes(), std::vector<int32_t>{ILoginMessages::MSG_CANCEL_ERROR_STATUS});
    EXPECT_GT(m_updater.proxySets, proxySets);
}

struct RefusedText {
    // Becomes part of the test's name, where gtest accepts letters, digits and underscores.
    const char* name;
    const char* value;
};

class RequestReceiverRefusal : public RequestReceiverTest, public testing::WithParamInterface<RefusedText> {};

TEST_P(RequestReceiverRefusal, TextTheFileCannotHoldRefusesTheWholeChange)
{
    Start();
    const std::string before = FileBytes();
    RequestClient tray(Socket());
    // The acceptable item comes first on purpose: a receiver that applied items one by one would
    // leave "G2" behind before it met the bad text.
    tray.Send(ChangeFrame({Text("GroupName", "G2"), Text("DisplayName", GetParam().value)}));
    int32_t result = 0;
    ASSERT_NE(tray.NextOf<ResponseChgSettings>(&result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(m_settings->GetGroupName(), "");
    EXPECT_EQ(m_settings->GetDisplayName(), "Desk 1");
    EXPECT_TRUE(m_login.Codes().empty());
}

// Blanks are refused at either end but not inside, as "Desk 7" in the other tests shows. In
// "a\x01z" the letter after the escape must not be a hex digit: "\x01b" would be read as the
// single character 0x1B.
INSTANTIATE_TEST_SUITE_P(Values, RequestReceiverRefusal,
                         testing::Values(RefusedText{"line_feed", "a\nb"}, RefusedText{"carriage_return", "a\rb"},
                                         RefusedText{"tab", "a\tb"}, RefusedText{"control", "a\x01z"},
                                         RefusedText{"delete", "a\x7f"}, RefusedText{"hash", "a#b"},
                                         RefusedText{"semicolon", "a;b"}, RefusedText{"leading_blank", " a"},
                                         RefusedText{"trailing_blank", "a "}),
                         [](const testing::TestParamInfo<RefusedText>& value) {
                             return std::string(value.param.name);
                         });

TEST_F(RequestReceiverTest, NumberOfTheWrongWidthRefusesTheChange)
{
    Start();
    RequestClient tray(Socket());
    // The bytes 90 1F are 8080 in two bytes, where an int32 has four. A known key with the right
    // kind but a malformed value fails the whole change, unlike an item of the wrong kind, which
    // is passed over.
    tray.Send(ChangeFrame({Text("DisplayName", "Desk 9"), SettingItem{"HttpProxyPort", CFG_TYPE_INT32, {0x90, 0x1F}}}));
    int32_t result = 0;
    ASSERT_NE(tray.NextOf<ResponseChgSettings>(&result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(m_settings->GetDisplayName(), "Desk 1");
}

TEST_F(RequestReceiverTest, FailedSaveKeepsTheOldFileAndTheOldValues)
{
    Start();
    const std::string before = FileBytes();
    // The temporary file's place is taken by a folder: the save cannot write.
    fs::create_directories(m_program / "tmp.cfg" / "taken");
    RequestClient tray(Socket());
    tray.Send(ChangeFrame({Text("DisplayName", "Desk 7")}));
    int32_t result = 0;
    ASSERT_NE(tray.NextOf<ResponseChgSettings>(&result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(FileBytes(), before);
    // The values in memory must fall back as well, or the service would go on with a name that is
    // lost at its next start.
    EXPECT_EQ(m_settings->GetDisplayName(), "Desk 1");
    EXPECT_TRUE(m_login.Codes().empty());
}

// Makes a header-only frame and overwrites its first four bytes, the size field, with the given
// number, whether or not the frame is that long.
std::vector<uint8_t> WithSize(uint32_t size, uint32_t type)
{
    std::vector<uint8_t> frame = RequestClient::Frame(type);
    LittleEndian::Put32(frame.data(), size);
    // Zeros are added only for a size the receiver accepts, so that the promised bytes really
    // arrive. With kMaxFrameSize + 1 just the number changes: the client must be dropped on the
    // strength of the size field, without waiting for the rest.
    if (size > frame.size() && size <= MsgHeader::kMaxFrameSize) {
        frame.resize(size, 0);
    }
    return frame;
}

struct FrameCase {
    const char* name;
    std::vector<uint8_t> frame;
    uint32_t replyType; // 0: the client is dropped without a reply
    // Compared only when a reply is expected.
    int32_t result;
    // The login codes the frame must lead to; empty when it is refused.
    std::vector<int32_t> posted;
};

class RequestReceiverFrames : public RequestReceiverTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(RequestReceiverFrames, FrameIsAnsweredOrItsClientDropped)
{
    Start();
    RequestClient tray(Socket());
    tray.Send(GetParam().frame);
    if (GetParam().replyType == 0) {
        EXPECT_TRUE(tray.ClosedByService());
    } else {
        // Takes the next reply whatever its type, so that the type itself can be checked.
        const std::unique_ptr<MsgBase> reply = tray.Next();
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->type, GetParam().replyType);
        EXPECT_EQ(reply->result, GetParam().result);
    }
    // A login message is posted once the reply has been handed to the pipe.
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_login.Codes() == GetParam().posted; }));
    // Another tray program is served all the same.
    RequestClient other(Socket());
    other.Request(MSG_QUERY_PERMISSION);
    EXPECT_NE(other.NextOf<ResponsePermission>(), nullptr);
}

// A wrong version is answered with the reply type of its request, so the client learns the reason.
// A type that is not served or a size out of range gets no reply and ends the connection. The
// limit itself is allowed: kMaxFrameSize bytes are served, one more is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestReceiverFrames,
    testing::Values(FrameCase{"version_2_connect",
                              RequestClient::Frame(MSG_REQUEST_AUTHEN, 2),
                              MSG_RESPONSE_AUTHEN,
                              RESULT_WRONG_VERSION,
                              {}},
                    FrameCase{"version_2_settings",
                              RequestClient::Frame(MSG_REQUEST_SETTINGS, 2),
                              MSG_SETTING_MESSAGE,
                              RESULT_WRONG_VERSION,
                              {}},
                    FrameCase{"version_2_permission",
                              RequestClient::Frame(MSG_QUERY_PERMISSION, 2),
                              MSG_RESPONSE_PERMISSION,
                              RESULT_WRONG_VERSION,
                              {}},
                    FrameCase{"largest_frame",
                              WithSize(MsgHeader::kMaxFrameSize, MSG_REQUEST_AUTHEN),
                              MSG_RESPONSE_AUTHEN,
                              0,
                              {ILoginMessages::MSG_START_LOGIN_RETRY}},
                    FrameCase{"unknown_type", RequestClient::Frame(3), 0, 0, {}},
                    FrameCase{"update_settings_notice", RequestClient::Frame(MSG_UPDATE_SETTINGS), 0, 0, {}},
                    FrameCase{"reply_type_not_served", RequestClient::Frame(MSG_RESPONSE_AUTHEN), 0, 0, {}},
                    FrameCase{"size_below_16", WithSize(15, MSG_REQUEST_AUTHEN), 0, 0, {}},
                    FrameCase{
                        "size_above_1_mib", WithSize(MsgHeader::kMaxFrameSize + 1, MSG_REQUEST_AUTHEN), 0, 0, {}}),
    [](const testing::TestParamInfo<FrameCase>& value) { return std::string(value.param.name); });

TEST_F(RequestReceiverTest, FailureOfAnyKindDropsItsClientOnlyAndIsReported)
{
    Start();
    for (const auto failure : {RecordingLogin::Failure::StandardException, RecordingLogin::Failure::OtherException}) {
        m_login.failure = failure;
        RequestClient tray(Socket());
        tray.Request(MSG_REQUEST_AUTHEN);
        // The reply still arrives, because the login message that fails is posted after it; the
        // connection is closed next.
        EXPECT_NE(tray.NextOf<ResponseAuthen>(), nullptr);
        EXPECT_TRUE(tray.ClosedByService());
    }
    // Reported once the client has been closed.
    for (const char* reason : {"login queue broken", "unknown exception"}) {
        // Exactly one line for each reason: both failures are reported, and neither of them twice.
        EXPECT_TRUE(QLTEST::Eventually([this, reason] {
            return m_log.LinesWith({"A request of a tray program failed; the client was dropped.", reason}).size() == 1;
        })) << reason;
    }
    m_login.failure = RecordingLogin::Failure::None;
    RequestClient other(Socket());
    other.Request(MSG_REQUEST_AUTHEN);
    EXPECT_NE(other.NextOf<ResponseAuthen>(), nullptr);
    // One code, from this last request; the two failing calls stored none.
    EXPECT_TRUE(QLTEST::Eventually([this] { return m_login.Codes().size() == 1; }));
}

TEST_F(RequestReceiverTest, RequestTypeNotServedIsReported)
{
    Start();
    RequestClient tray(Socket());
    tray.Send(RequestClient::Frame(MSG_RESPONSE_LOGOUT));
    EXPECT_TRUE(tray.ClosedByService());
    // Read once without polling, so the report has to be written before the client sees its
    // connection closed.
    EXPECT_FALSE(m_hooks.ErrorLinesWith(L"020-001").empty());
}

TEST_F(RequestReceiverTest, SettingsFrameWhoseItemsOverrunItIsRefusedWithItsReadResult)
{
    Start();
    std::vector<uint8_t> frame = ChangeFrame({Text("DisplayName", "Desk 7")});
    // Offset 16 is the item count, right behind the header. The size field still matches the bytes
    // sent, so the frame is accepted as a whole and the failure appears only when its items are
    // read. The client then gets a refusal and is not dropped.
    LittleEndian::Put32(frame.data() + 16, 5); // five items promised, one there
    RequestClient tray(Socket());
    tray.Send(frame);
    int32_t result = 0;
    ASSERT_NE(tray.NextOf<ResponseChgSettings>(&result), nullptr);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(m_settings->GetDisplayName(), "Desk 1");
}

TEST_F(RequestReceiverTest, DribblingAndGoneClientsHoldNoOneUp)
{
    Start();
    const std::vector<uint8_t> query = RequestClient::Frame(MSG_QUERY_PERMISSION);
    RequestClient dribbler(Socket());
    // Six bytes hold the four of the size field and two more: the length is known, but the frame
    // is not complete.
    dribbler.Send({query.begin(), query.begin() + 6});
    {
        // One that sends part of a frame and goes.
        RequestClient gone(Socket());
        // Three bytes do not even fill the size field, and the connection closes at the end of
        // this block.
        gone.Send({query.begin(), query.begin() + 3});
    }
    RequestClient tray(Socket());
    tray.Request(MSG_QUERY_PERMISSION);
    ASSERT_NE(tray.NextOf<ResponsePermission>(), nullptr);
    // The dribbler's frame was kept while it was incomplete, and is served once whole.
    dribbler.Send({query.begin() + 6, query.end()});
    EXPECT_NE(dribbler.NextOf<ResponsePermission>(), nullptr);
    // Pieces of every length make the same frames.
    const std::vector<uint8_t> two = [] {
        std::vector<uint8_t> frames = RequestClient::Frame(MSG_QUERY_PERMISSION);
        const std::vector<uint8_t> second = RequestClient::Frame(MSG_REQUEST_AUTHEN);
        frames.insert(frames.end(), second.begin(), second.end());
        return frames;
    }();
    // Pieces of five bytes do not line up with the frames. With frames of 16 bytes, the fourth
    // piece carries the last byte of the first frame and the first four of the second, so the
    // receiver must keep what is left over.
    dribbler.SendInPieces(two, 5);
    EXPECT_NE(dribbler.NextOf<ResponsePermission>(), nullptr);
    EXPECT_NE(dribbler.NextOf<ResponseAuthen>(), nullptr);
}

TEST_F(RequestReceiverTest, StatusClientThatNeverReadsHoldsUpNeitherRequestsNorPosters)
{
    Start();
    std::atomic<bool> running{true};
    // The broadcast has a loop of its own, separate from the receiver, and needs this thread to
    // serve the status socket.
    std::thread loop([this, &running] { m_broadcast.Run(running); });
    const fs::path statusSocket = m_pipes.Path() / "tv_agent_gui_msg_from_svc";
    ASSERT_TRUE(QLTEST::Eventually([&] { return fs::exists(statusSocket); }));
    QLTEST::RawPipeClient stuck(statusSocket);
    // Large states fill the stuck client's socket until a write stays pending:
    // it is dropped at the next post instead of being waited for.
    const std::wstring text(30000, L'x');
    int posts = 0;
    const bool dropped = QLTEST::Eventually([&] {
        // Each poll posts another state, so waiting for the drop is also what causes it. The
        // number posted last is the reference number that the query below must return.
        m_broadcast.PostStatus(1, ++posts, text, 1);
        return !m_hooks.ErrorLinesWith(L"000-007").empty();
    });
    EXPECT_TRUE(dropped);
    // Meanwhile and afterwards a tray program's query is answered with the latest state.
    RequestClient tray(Socket());
    tray.Request(MSG_QUERY_CONN_STATE);
    const auto state = tray.NextOf<ConnectionState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->refNumber, posts);
    EXPECT_TRUE(stuck.ClosedByPeer());
    // The loop's thread uses this local flag, so it is told to end and joined before the flag goes
    // out of scope.
    running = false;
    loop.join();
    m_broadcast.PostStatus(2, 0, L"", 0);
}

TEST_F(RequestReceiverTest, TwoClientsAreAnsweredInTheOrderTheyAsked)
{
    Start();
    RequestClient first(Socket());
    RequestClient second(Socket());
    first.Send(ChangeFrame({Text("DisplayName", "First")}));
    second.Send(ChangeFrame({Text("DisplayName", "Second")}));
    EXPECT_NE(first.NextOf<ResponseChgSettings>(), nullptr);
    EXPECT_NE(second.NextOf<ResponseChgSettings>(), nullptr);
    // Both changes are sent before either reply is read, so they are pending together; the later
    // one must be the one that stays in the file.
    EXPECT_EQ(Reloaded()->GetDisplayName(), "Second");
    EXPECT_EQ(m_login.Codes().size(), 2U);
}

TEST_F(RequestReceiverTest, RequestedCheckWhileOneRunsStartsNothing)
{
    Start();
    RequestClient tray(Socket());
    tray.Request(MSG_REQUEST_CHECK_FOR_UPDATES);
    tray.Request(MSG_REQUEST_CHECK_FOR_UPDATES);
    // An update check has no reply. The requests of one client are served in order, so the reply
    // to this query shows that both checks before it have been dealt with.
    tray.Request(MSG_QUERY_PERMISSION);
    ASSERT_NE(tray.NextOf<ResponsePermission>(), nullptr);
    EXPECT_EQ(m_updater.starts, 1);

    // The outcome is saved with the check's time and told to every tray program.
    FinishCheck(0x83750007);
    // The time that the scripted updater gives as its last check.
    EXPECT_EQ(Reloaded()->m_auto_update_last_check, 1700000123);
    {
        QLAGENT::StatusSender* const record = &m_broadcast.Record();
        // The record is shared with the threads that post and send states, so its fields are read
        // under its own lock.
        std::lock_guard guard(record->m_lock);
        // Compared as unsigned, because the value has its top bit set and would be negative in a
        // signed field of 32 bits.
        EXPECT_EQ(static_cast<uint32_t>(record->m_update_result), 0x83750007);
        EXPECT_FALSE(record->m_update_restart);
    }
    EXPECT_EQ(m_stops, 0);
    // The first check has handed over its outcome, so a new request starts another one.
    tray.Request(MSG_REQUEST_CHECK_FOR_UPDATES);
    tray.Request(MSG_QUERY_PERMISSION);
    ASSERT_NE(tray.NextOf<ResponsePermission>(), nullptr);
    EXPECT_EQ(m_updater.starts, 2);
    FinishCheck(0);
}

TEST_F(RequestReceiverTest, ListeningSocketIsMadeOnceTheFolderAllowsIt)
{
    // A folder that others may write is refused for the sockets.
    fs::create_directory(m_pipes.Path());
    fs::permissions(m_pipes.Path(), fs::perms(0777));
    Start(false);
    ASSERT_TRUE(QLTEST::Eventually([this] { return !m_hooks.ErrorLinesWith(L"029-001").empty(); }));
    EXPECT_FALSE(fs::exists(Socket()));
    fs::permissions(m_pipes.Path(), fs::perms(0755));
    // Nothing is restarted here: the receiver has to try again by itself until the folder is
    // acceptable.
    ASSERT_TRUE(QLTEST::Eventually([this] { return fs::exists(Socket()); }));
    RequestClient tray(Socket());
    tray.Request(MSG_QUERY_PERMISSION);
    EXPECT_NE(tray.NextOf<ResponsePermission>(), nullptr);
}

TEST_F(RequestReceiverTest, StopClosesEveryClient)
{
    Start();
    RequestClient tray(Socket());
    tray.Request(MSG_QUERY_PERMISSION);
    // The reply proves that the service has accepted this client before Stop is called.
    ASSERT_NE(tray.NextOf<ResponsePermission>(), nullptr);
    m_receiver->Stop();
    EXPECT_FALSE(m_receiver->m_running);
    EXPECT_TRUE(tray.ClosedByService());
    // A stopped receiver can be started again.
    m_receiver->Start();
    EXPECT_TRUE(m_receiver->m_running);
}

} // namespace
