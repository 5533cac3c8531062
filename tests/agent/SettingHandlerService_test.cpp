#include "agent/SettingHandlerService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/SettingMgr.h"
#include "tests/support/AcceptWithin.h"
#include "tests/support/PipeFolder.h"
#include "win-common/error/WinErrors.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace {

using namespace QLCOMMON;
using namespace QLCOMMON::SVC_UI_PRTCL;
using QLAGENT::SettingHandlerService;
using QLAGENT::SettingMgr;

SettingItem Item(const std::string& key, CfgItemType kind, std::vector<uint8_t> value)
{
    return SettingItem{key, kind, std::move(value)};
}

std::vector<uint8_t> TextBytes(const std::string& text)
{
    return SettingHandler::Encode(SettingHandler::Value(text));
}

bool Apply(SettingMgr& store, std::vector<SettingItem> items)
{
    SettingMessage message;
    message.items = std::move(items);
    return SettingHandlerService().Receive(&message, &store);
}

// The settings message that Send writes, read at the other end of a real pipe.
class SettingHandlerSendTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server->Create(L"settings") && m_server->Listen());
        ASSERT_TRUE(m_client->Open(L"settings"));
        ASSERT_TRUE(QLTEST::AcceptWithin(*m_server));
    }

    std::vector<std::string> SentKeys(SettingHandler& handler, bool changedOnly)
    {
        EXPECT_EQ(handler.Send(&m_store, m_server, changedOnly), S_OK);
        std::unique_ptr<MsgBase> message;
        EXPECT_EQ(ReadMessage(m_client, message), S_OK);
        auto* settings = dynamic_cast<SettingMessage*>(message.get());
        std::vector<std::string> keys;
        if (settings != nullptr) {
            EXPECT_EQ(settings->result, 0);
            for (const SettingItem& item : settings->items) {
                keys.push_back(item.key);
            }
            m_last = settings->items;
        }
        return keys;
    }

    QLTEST::PipeFolder m_folder;
    std::shared_ptr<NamedPipe> m_server = std::make_shared<NamedPipe>();
    std::shared_ptr<NamedPipe> m_client = std::make_shared<NamedPipe>();
    SettingMgr m_store;
    std::vector<SettingItem> m_last;
};

TEST_F(SettingHandlerSendTest, AllSettingsInTheTablesOrder)
{
    SettingHandlerService handler;
    EXPECT_EQ(
        SentKeys(handler, false),
        (std::vector<std::string>{"AppVersion", "AutoLogin", "DisplayName", "EnableAutoUpdate", "GroupName",
                                  "HttpAutoConfigUri", "HttpProxyAddress", "HttpProxyHost", "HttpProxyPass",
                                  "HttpProxyPort", "HttpProxyUser", "HttpUseAutoProxySetup", "HttpUseManualProxySetup",
                                  "HttpUseProxy", "HttpUseProxyAuth", "Name", "Pass", "UseDisplayName"}));
    EXPECT_EQ(m_last[15].value, std::vector<uint8_t>{0}) << "an empty Name is the single zero byte";
    EXPECT_EQ(m_last[13].value, std::vector<uint8_t>{1}) << "HttpUseProxy is on by default";
    EXPECT_EQ(m_last[9].kind, CFG_TYPE_INT32);
    EXPECT_EQ(m_last[9].value.size(), 4U);
}

TEST_F(SettingHandlerSendTest, ChangedOnlySendsWhatDiffersFromTheSnapshot)
{
    SettingHandlerService handler;
    // Without a snapshot: no text, and the numbers and flags that are not zero.
    EXPECT_EQ(SentKeys(handler, true), (std::vector<std::string>{"AutoLogin", "HttpUseProxy", "UseDisplayName"}));
    handler.TakeSnapshot(m_store);
    EXPECT_TRUE(m_store.SetDisplayName("Desk 2"));
    EXPECT_EQ(SentKeys(handler, true), std::vector<std::string>{"DisplayName"});
    handler.RestoreSnapshot(m_store);
    EXPECT_EQ(m_store.GetDisplayName(), "");
    EXPECT_TRUE(SentKeys(handler, true).empty());
}

TEST(SettingHandlerSend, NothingWithoutSourceOrPipe)
{
    SettingMgr store;
    SettingHandlerService handler;
    EXPECT_EQ(handler.Send(nullptr, std::make_shared<NamedPipe>(), false), E_FAIL);
    EXPECT_EQ(handler.Send(&store, nullptr, false), E_FAIL);
    EXPECT_EQ(handler.Send(&store, std::make_shared<NamedPipe>(), false), E_FAIL);
}

TEST(SettingHandlerReceive, ItemsApplyByExchangeNameAndType)
{
    SettingMgr store;
    EXPECT_TRUE(
        Apply(store, {Item("HttpProxyPort", CFG_TYPE_STRING, TextBytes("8080")),
                      Item("HttpUserProxyAuth", CFG_TYPE_BOOL, {1}), Item("HttpUseProxy", CFG_TYPE_BOOL, {2})}));
    EXPECT_EQ(store.GetHttpProxyPort(), 0) << "an item of another kind is passed over";
    EXPECT_FALSE(store.GetHttpUserProxyAuth()) << "the file's key is not an exchange name";
    EXPECT_FALSE(store.GetHttpUseProxy()) << "only the byte 1 is true";

    EXPECT_TRUE(Apply(store, {Item("HttpProxyPort", CFG_TYPE_INT32, {0x90, 0x1F, 0, 0}),
                              Item("HttpUseProxyAuth", CFG_TYPE_BOOL, {1}),
                              Item("DisplayName", CFG_TYPE_STRING, {'a', 'b', 0, 'c', 0}),
                              Item("AppVersion", CFG_TYPE_STRING, TextBytes("9.9.9.9"))}));
    EXPECT_EQ(store.GetHttpProxyPort(), 8080);
    EXPECT_TRUE(store.GetHttpUserProxyAuth());
    EXPECT_EQ(store.GetDisplayName(), "ab") << "a text ends at its first zero byte";
    EXPECT_EQ(store.GetAppVersion(), "9.9.9.9");
    EXPECT_TRUE(Apply(store, {}));
    SettingHandlerService handler;
    EXPECT_FALSE(handler.Receive(nullptr, &store));
    SettingMessage empty;
    EXPECT_FALSE(handler.Receive(&empty, nullptr));
}

TEST(SettingHandlerReceive, ValueOfTheWrongLengthRefusesTheWholeMessage)
{
    const std::vector<SettingItem> bad[] = {
        {Item("HttpProxyPort", CFG_TYPE_INT32, {0x90, 0x1F})},
        {Item("AutoLogin", CFG_TYPE_BOOL, {})},
        {Item("AutoLogin", CFG_TYPE_BOOL, {1, 1})},
        {Item("Name", CFG_TYPE_STRING, {'b', 'o', 'b'})},
    };
    for (const auto& items : bad) {
        SettingMgr store;
        std::vector<SettingItem> message{Item("GroupName", CFG_TYPE_STRING, TextBytes("G"))};
        message.insert(message.end(), items.begin(), items.end());
        EXPECT_FALSE(Apply(store, message)) << items[0].key;
        EXPECT_EQ(store.GetGroupName(), "") << items[0].key;
    }
}

TEST(SettingHandlerText, FileCanHoldPlainTextOnly)
{
    EXPECT_TRUE(SettingHandler::FileCanHold(""));
    EXPECT_TRUE(SettingHandler::FileCanHold("proxy.example.com"));
    EXPECT_TRUE(SettingHandler::FileCanHold("Desk 7 (Ω)"));
    for (const char* text : {"a\nb", "a\rb", "a\tb", "\x1f", "\x7f", "a#", ";a", " a", "a "}) {
        EXPECT_FALSE(SettingHandler::FileCanHold(text)) << text;
    }
}

} // namespace
