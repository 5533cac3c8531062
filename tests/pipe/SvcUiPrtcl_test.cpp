#include "win-common/pipe/SvcUiPrtcl.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/AcceptWithin.h"
#include "tests/support/AllocationFailure.h"
#include "tests/support/PipeFolder.h"
#include "tests/support/RawPipeClient.h"
#include "win-common/error/WinErrors.h"
#include "win-common/log/LogHooks.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingMessage.h"

namespace {

using namespace QLCOMMON;
using namespace QLCOMMON::SVC_UI_PRTCL;
using Frame = std::vector<uint8_t>;

Frame Hex(const std::string& text)
{
    Frame bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        for (std::size_t i = 0; i + 1 < word.size(); i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(word.substr(i, 2), nullptr, 16)));
        }
    }
    return bytes;
}

Frame Serialized(MsgBase& message)
{
    Frame frame;
    EXPECT_TRUE(message.Serialize(frame));
    return frame;
}

template <typename M>
std::unique_ptr<MsgBase> With(std::function<void(M&)> fill)
{
    auto message = std::make_unique<M>();
    fill(*message);
    return message;
}

template <typename M>
std::unique_ptr<MsgBase> Result(int32_t result)
{
    return With<M>([result](M& m) { m.result = result; });
}

SettingItem Item(const std::string& key, int32_t kind, Frame value)
{
    return SettingItem{key, kind, std::move(value)};
}

constexpr char kAbcState[] =
    "2E000000 02000000 01000000 00000000 02000000 01000000 7B000000 5A000000 00F15365 06000000 610062006300";

struct Golden {
    const char* name;
    std::function<std::unique_ptr<MsgBase>()> make;
    const char* hex;
};

const Golden kGolden[] = {
    {"QueryConnState_new", [] { return std::make_unique<QueryConnState>(); }, "10000000 01000000 01000000 FEFFFFFF"},
    {"QueryConnState_from_tray", [] { return Result<QueryConnState>(-1); }, "10000000 01000000 01000000 FFFFFFFF"},
    {"RequestSettings", [] { return std::make_unique<RequestSettings>(); }, "10000000 07000000 01000000 FEFFFFFF"},
    {"ResponseChgSettings_not_permitted", [] { return Result<ResponseChgSettings>(RESULT_NOT_PERMITTED); },
     "10000000 09000000 01000000 02020480"},
    {"QueryPermission", [] { return std::make_unique<QueryPermission>(); }, "10000000 0A000000 01000000 FEFFFFFF"},
    {"RequestAuthen", [] { return std::make_unique<RequestAuthen>(); }, "10000000 0C000000 01000000 FEFFFFFF"},
    {"ResponseAuthen", [] { return Result<ResponseAuthen>(0); }, "10000000 0D000000 01000000 00000000"},
    {"RequestRelogin", [] { return std::make_unique<RequestRelogin>(); }, "10000000 0E000000 01000000 FEFFFFFF"},
    {"RequestLogout", [] { return std::make_unique<RequestLogout>(); }, "10000000 0F000000 01000000 FEFFFFFF"},
    {"ResponseLogout_failed", [] { return Result<ResponseLogout>(E_FAIL); }, "10000000 10000000 01000000 05400080"},
    {"RequestCheckForUpdates", [] { return std::make_unique<RequestCheckForUpdates>(); },
     "10000000 11000000 01000000 FEFFFFFF"},
    {"UpdateSettings", [] { return Result<UpdateSettings>(0); }, "10000000 13000000 01000000 00000000"},
    {"ConnectionState_abc",
     [] {
         return With<ConnectionState>([](ConnectionState& m) {
             m.result = 0;
             m.status = 2;
             m.errorFlag = 1;
             m.refNumber = 123;
             m.oldPasswordPeriod = 90;
             m.passwordChangedAt = 1700000000;
             m.text = L"abc";
         });
     },
     kAbcState},
    {"ConnectionState_new_empty_text", [] { return Result<ConnectionState>(0); },
     "28000000 02000000 01000000 00000000 FFFFFFFF 00000000 00000000 00000000 00000000 00000000"},
    {"ConnectionState_surrogate_pair",
     [] {
         return With<ConnectionState>([](ConnectionState& m) {
             m.result = 0;
             m.status = 0x8000;
             m.text = L"\U0001F600\u00e9";
         });
     },
     "2E000000 02000000 01000000 00000000 00800000 00000000 00000000 00000000 00000000 06000000 3DD800DEE900"},
    {"ConnectionState_failed_has_no_body",
     [] {
         return With<ConnectionState>([](ConnectionState& m) {
             m.result = RESULT_WRONG_VERSION;
             m.status = 3;
             m.text = L"dropped";
         });
     },
     "10000000 02000000 01000000 01020480"},
    {"ResponsePermission",
     [] {
         return With<ResponsePermission>([](ResponsePermission& m) {
             m.result = 0;
             m.flags = {true, false, true};
         });
     },
     "1C000000 0B000000 01000000 00000000 01000000 00000000 01000000"},
    {"ResponsePermission_failed", [] { return Result<ResponsePermission>(RESULT_WRONG_VERSION); },
     "10000000 0B000000 01000000 01020480"},
    {"ResponseCheckForUpdates",
     [] {
         return With<ResponseCheckForUpdates>([](ResponseCheckForUpdates& m) {
             m.result = 0;
             m.restart = true;
             m.outcome = E_FAIL;
         });
     },
     "18000000 12000000 01000000 00000000 01000000 05400080"},
    {"SettingMessage_no_items", [] { return Result<SettingMessage>(0); },
     "14000000 08000000 01000000 00000000 00000000"},
    {"SettingMessage_one_text_item",
     [] {
         return With<SettingMessage>([](SettingMessage& m) {
             const std::vector<SettingItem> items{Item("Name", 0, {0x78, 0x00})};
             EXPECT_TRUE(m.SetItems(0, &items));
             EXPECT_EQ(m.size, 39u);
         });
     },
     "27000000 08000000 01000000 00000000 01000000 05000000 4E616D6500 00000000 02000000 7800"},
    {"SettingMessage_number_and_bool",
     [] {
         return With<SettingMessage>([](SettingMessage& m) {
             const std::vector<SettingItem> items{Item("HttpProxyPort", 1, {0x90, 0x1F, 0x00, 0x00}),
                                                  Item("HttpUseProxy", 3, {0x01})};
             EXPECT_TRUE(m.SetItems(0, &items));
         });
     },
     "4C000000 08000000 01000000 00000000 02000000"
     " 0E000000 4874747050726F7879506F727400 01000000 04000000 901F0000"
     " 0D000000 48747470557365 50726F787900 03000000 01000000 01"},
    {"SettingMessage_failed_carries_no_items",
     [] {
         return With<SettingMessage>([](SettingMessage& m) {
             const std::vector<SettingItem> items{Item("Name", 0, {0x00})};
             EXPECT_TRUE(m.SetItems(0, &items));
             EXPECT_TRUE(m.SetItems(RESULT_NOT_PERMITTED, nullptr));
             EXPECT_EQ(m.size, 16u);
         });
     },
     "10000000 08000000 01000000 02020480"},
};

class GoldenFrame : public testing::TestWithParam<Golden> {};

// Each message makes its frame byte for byte; every frame a reader accepts is
// taken back into the same message.
TEST_P(GoldenFrame, SerializesExactlyAndReadsBack)
{
    const std::unique_ptr<MsgBase> message = GetParam().make();
    const Frame golden = Hex(GetParam().hex);
    EXPECT_EQ(Serialized(*message), golden);
    EXPECT_EQ(message->size, golden.size());

    if (message->type == MSG_UPDATE_SETTINGS) {
        return;
    }
    std::unique_ptr<MsgBase> copy = GetParam().make();
    copy->result = 12345;
    ASSERT_EQ(copy->Deserialize(golden), S_OK);
    EXPECT_EQ(Serialized(*copy), golden);
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenFrame, testing::ValuesIn(kGolden),
                         [](const testing::TestParamInfo<Golden>& row) { return std::string(row.param.name); });

TEST(Deserialize, TypeAndVersionMustMatch)
{
    QueryConnState query;
    EXPECT_EQ(query.Deserialize(Hex("10000000 07000000 01000000 00000000")), RESULT_WRONG_TYPE);
    EXPECT_EQ(query.Deserialize(Hex("10000000 01000000 02000000 00000000")), RESULT_WRONG_VERSION);
    EXPECT_EQ(query.Deserialize(Hex("10000000 01000000 01000000")), E_FAIL) << "shorter than a header";
    EXPECT_EQ(query.Deserialize(Hex("18000000 01000000 01000000 00000000 0102030405060708")), S_OK)
        << "bytes after a header-only message are ignored";
    EXPECT_EQ(query.size, 24u);
}

TEST(Deserialize, FixedBodiesMustHaveTheirExactSize)
{
    ResponsePermission permission;
    permission.flags = {true, true, true};
    EXPECT_EQ(permission.Deserialize(Hex("18000000 0B000000 01000000 00000000 00000000 00000000")), E_FAIL);
    EXPECT_EQ(permission.Deserialize(Hex("14000000 0B000000 01000000 01020480 00000000")), S_OK)
        << "with a result there is no body to check";
    EXPECT_EQ(permission.result, RESULT_WRONG_VERSION);
    EXPECT_EQ(permission.flags, (std::array<bool, 3>{true, true, true})) << "left as they were";
    ASSERT_EQ(permission.Deserialize(Hex("1C000000 0B000000 01000000 00000000 02000000 00000000 FFFFFFFF")), S_OK);
    EXPECT_EQ(permission.flags, (std::array<bool, 3>{true, false, true})) << "any value but 0 is true";

    ResponseCheckForUpdates update;
    EXPECT_EQ(update.Deserialize(Hex("1C000000 12000000 01000000 00000000 01000000 00000000 00000000")), E_FAIL);
    ASSERT_EQ(update.Deserialize(Hex("18000000 12000000 01000000 00000000 07000000 05400080")), S_OK);
    EXPECT_TRUE(update.restart);
    EXPECT_EQ(update.outcome, E_FAIL);
}

TEST(Deserialize, ConnectionStateTextMustMatchTheSize)
{
    ConnectionState state;
    // Size 48 where 40 + 6 was announced by the text length.
    EXPECT_EQ(state.Deserialize(Hex("30000000 02000000 01000000 00000000 03000000 00000000 00000000 00000000 "
                                    "00000000 06000000 6100620063000000")),
              E_FAIL);
    EXPECT_EQ(state.status, 3) << "the numbers before the text are taken";
    EXPECT_EQ(state.Deserialize(Hex("2D000000 02000000 01000000 00000000 03000000 00000000 00000000 00000000 "
                                    "00000000 05000000 6100620063")),
              E_FAIL)
        << "odd text length";
    EXPECT_EQ(state.Deserialize(Hex("14000000 02000000 01000000 00000000 03000000")), E_FAIL) << "no room for the body";
    EXPECT_EQ(state.Deserialize(Hex("28000000 02000000 01000000 00000000 03000000 00000000 00000000 00000000 "
                                    "00000000 F0FFFFFF")),
              E_FAIL)
        << "a text length that wraps the size";

    state.text = L"old";
    state.refNumber = 7;
    ASSERT_EQ(state.Deserialize(Hex("10000000 02000000 01000000 05400080")), S_OK);
    EXPECT_EQ(state.status, -1);
    EXPECT_EQ(state.errorFlag, 0);
    EXPECT_TRUE(state.text.empty());
    EXPECT_EQ(state.refNumber, 7);
}

TEST(Deserialize, SettingItemsThatRunPastTheFrameAreRefused)
{
    const std::string head = "08000000 01000000 00000000 ";
    const std::string name = "05000000 4E616D6500 00000000 02000000 7800";
    const struct {
        const char* what;
        std::string body;
        std::size_t itemsKept;
    } cases[] = {
        {"count promises more items", "02000000 " + name, 1},
        {"count of four thousand million", "FFFFFFFF " + name, 1},
        {"key length zero", "01000000 00000000 00000000 00000000", 0},
        {"key past the end", "01000000 FF000000 4E616D6500", 0},
        {"value past the end", "01000000 05000000 4E616D6500 00000000 FFFFFFFF 7800", 0},
        {"no count", "", 0},
    };
    for (const auto& c : cases) {
        Frame frame = Hex("00000000 " + head + c.body);
        frame[0] = static_cast<uint8_t>(frame.size());
        SettingMessage message;
        EXPECT_EQ(message.Deserialize(frame), E_FAIL) << c.what;
        EXPECT_EQ(message.items.size(), c.itemsKept) << c.what;
    }
}

TEST(Serialize, MessageLongerThanAFrameIsNotMade)
{
    ConnectionState state;
    state.result = 0;
    state.text.assign(MsgHeader::kMaxFrameSize / 2, L'x');
    Frame frame;
    EXPECT_FALSE(state.Serialize(frame));
    state.text.resize((MsgHeader::kMaxFrameSize - 40) / 2);
    EXPECT_TRUE(state.Serialize(frame));
    EXPECT_EQ(frame.size(), MsgHeader::kMaxFrameSize);

    SettingMessage settings;
    const std::vector<SettingItem> huge{Item("Pass", 0, Frame(MsgHeader::kMaxFrameSize))};
    EXPECT_FALSE(settings.SetItems(0, &huge));
    EXPECT_FALSE(settings.SetItems(0, nullptr));
}

// Reading and writing frames over a real pipe, with a client that sends what it
// likes in pieces of its choice.
class PipeProtocolTest : public testing::Test {
protected:
    void SetUp() override { Connect(); }
    void TearDown() override { SetLogHook(nullptr); }

    // A new server end with a new client.
    void Connect()
    {
        m_server = std::make_shared<NamedPipe>();
        ASSERT_TRUE(m_server->Create(L"proto"));
        ASSERT_TRUE(m_server->Listen());
        m_raw = std::make_unique<QLTEST::RawPipeClient>(m_folder.Path() / "proto");
        ASSERT_TRUE(QLTEST::AcceptWithin(*m_server));
    }

    int32_t Read(std::unique_ptr<MsgBase>& message) { return ReadMessage(m_server, message); }

    // After a rejected frame the next one must still be found.
    void ExpectNextFrameRead()
    {
        m_raw->Send(Hex("10000000 0F000000 01000000 FEFFFFFF"));
        std::unique_ptr<MsgBase> message;
        ASSERT_EQ(Read(message), S_OK);
        EXPECT_EQ(message->type, MSG_REQUEST_LOGOUT);
    }

    QLTEST::PipeFolder m_folder;
    std::shared_ptr<NamedPipe> m_server;
    std::unique_ptr<QLTEST::RawPipeClient> m_raw;
};

TEST_F(PipeProtocolTest, FrameSentInPiecesIsReadWhole)
{
    const Frame frame = Hex(kAbcState);
    std::thread writer([&] { m_raw->SendInPieces(frame, 1); });
    std::unique_ptr<MsgBase> message;
    const int32_t result = Read(message);
    writer.join();
    ASSERT_EQ(result, S_OK);
    const auto* state = dynamic_cast<ConnectionState*>(message.get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text, L"abc");
    EXPECT_EQ(state->passwordChangedAt, 1700000000);
}

TEST_F(PipeProtocolTest, SizesOutsideTheLimitsAreRefusedBeforeAnythingIsAllocated)
{
    for (const char* size : {"0F000000", "01001000", "FFFFFFFF", "00000000"}) {
        m_raw->Send(Hex(size));
        std::unique_ptr<MsgBase> message;
        EXPECT_EQ(Read(message), E_FAIL) << size;
        EXPECT_FALSE(message);
    }
}

TEST_F(PipeProtocolTest, FrameWithoutMemoryForItIsOutOfMemory)
{
    m_raw->Send(Hex("00000100 0D000000 01000000 00000000"));
    std::unique_ptr<MsgBase> message;
    const QLTEST::AllocationFailure failing(1 << 15);
    EXPECT_EQ(Read(message), E_OUTOFMEMORY);
    EXPECT_FALSE(message);
}

TEST_F(PipeProtocolTest, SmallestAndLargestFramesAreRead)
{
    Frame largest(MsgHeader::kMaxFrameSize, 0);
    const Frame head = Hex("00001000 0D000000 01000000 00000000");
    std::copy(head.begin(), head.end(), largest.begin());
    std::thread writer([&] {
        m_raw->Send(Hex("10000000 01000000 01000000 FFFFFFFF"));
        m_raw->Send(largest);
    });
    std::unique_ptr<MsgBase> message;
    EXPECT_EQ(Read(message), S_OK);
    EXPECT_EQ(message->type, MSG_QUERY_CONN_STATE);
    EXPECT_EQ(message->result, -1);
    EXPECT_EQ(Read(message), S_OK);
    EXPECT_EQ(message->type, MSG_RESPONSE_AUTHEN);
    EXPECT_EQ(message->size, MsgHeader::kMaxFrameSize);
    writer.join();
}

// Types without a class (the never-used 3 to 6, the settings notice 19, and
// anything unknown) are consumed whole and refused.
TEST_F(PipeProtocolTest, FrameOfUnknownTypeIsSkippedWhole)
{
    for (const char* type : {"00000000", "03000000", "06000000", "13000000", "14000000", "FFFFFFFF"}) {
        m_raw->Send(Hex(std::string("14000000 ") + type + " 01000000 00000000 AAAAAAAA"));
        std::unique_ptr<MsgBase> message;
        EXPECT_EQ(Read(message), RESULT_WRONG_TYPE) << type;
        EXPECT_FALSE(message);
        ExpectNextFrameRead();
    }
}

TEST_F(PipeProtocolTest, WrongVersionHandsOverTheMessageWithTheResult)
{
    m_raw->Send(Hex("10000000 0C000000 02000000 FEFFFFFF"));
    std::unique_ptr<MsgBase> message;
    EXPECT_EQ(Read(message), RESULT_WRONG_VERSION);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type, MSG_REQUEST_AUTHEN);
    ExpectNextFrameRead();
}

TEST_F(PipeProtocolTest, BadBodyHandsOverTheMessageWithTheFailure)
{
    m_raw->Send(Hex("18000000 0B000000 01000000 00000000 01000000 01000000"));
    std::unique_ptr<MsgBase> message;
    EXPECT_EQ(Read(message), E_FAIL);
    EXPECT_TRUE(dynamic_cast<ResponsePermission*>(message.get()));
    ExpectNextFrameRead();
}

TEST_F(PipeProtocolTest, PeerThatLeavesMidFrameGivesAFailureAtOnce)
{
    for (const char* partial : {"2E00", "2E000000 02000000 01000000 00000000 0200"}) {
        Connect();
        m_raw->Send(Hex(partial));
        m_raw->Close();
        std::unique_ptr<MsgBase> message;
        EXPECT_EQ(Read(message), E_FAIL) << partial;
        EXPECT_FALSE(message);
    }
}

TEST_F(PipeProtocolTest, MissingPipe)
{
    std::unique_ptr<MsgBase> message = std::make_unique<QueryConnState>();
    EXPECT_EQ(ReadMessage(nullptr, message), E_POINTER);
    EXPECT_FALSE(message);
    QueryConnState query;
    EXPECT_FALSE(WriteMessage(query, nullptr, true));
}

// Messages written one after the other arrive in order, the table position running
// on across them; a synchronous write says when its frame has gone.
TEST_F(PipeProtocolTest, WrittenMessagesArriveInOrder)
{
    std::vector<std::wstring> lines;
    SetLogHook([&](LogLevel, const std::wstring& line) { lines.push_back(line); });

    ConnectionState state;
    state.result = 0;
    state.status = 2;
    state.text = L"abc";
    ResponseCheckForUpdates update;
    update.result = 0;
    update.restart = true;
    EXPECT_TRUE(WriteMessage(state, m_server, true));
    EXPECT_TRUE(WriteMessage(update, m_server, false));
    EXPECT_EQ(state.size, 46u);

    const Frame expected = Serialized(state);
    EXPECT_EQ(m_raw->Receive(46), expected);
    EXPECT_EQ(m_raw->Receive(24), Serialized(update));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"message : \"Written sychronized via named pipe.\"\tcompleted : 1\terr : 0x0"),
              std::wstring::npos)
        << lines[0];
}

TEST_F(PipeProtocolTest, MessageThatCannotBeFramedIsNotWritten)
{
    ConnectionState state;
    state.result = 0;
    state.text.assign(MsgHeader::kMaxFrameSize, L'x');
    EXPECT_FALSE(WriteMessage(state, m_server, true));
    QueryConnState next;
    EXPECT_TRUE(WriteMessage(next, m_server, true));
    EXPECT_EQ(m_raw->Receive(16), Serialized(next)) << "nothing went before the next message";
}

} // namespace
