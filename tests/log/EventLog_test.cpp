#include "win-common/log/EventLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/DatagramReceiver.h"
#include "tests/support/TempDir.h"
#include "win-common/log/LogRecord.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using namespace QLCOMMON;

// An event source pointed at a syslog socket of the test, with a settings store
// whose presence is the source's gate, as in the service.
class EventLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EventLog::Open(L"tvclient", m_receiver.Path(), [this] { return m_store != nullptr; }));
    }
    void TearDown() override { EventLog::s_source.reset(); }

    // The text of the next event, past the tag; "" when none arrives.
    std::string NextText(int waitMs = 5000)
    {
        const auto datagram = m_receiver.Receive(waitMs);
        if (!datagram) {
            return "";
        }
        return datagram->substr(datagram->find("]: ") + 3);
    }

    // Checks that nothing was sent before this point: a marker comes first.
    void ExpectNothingBefore()
    {
        EventLog::Report(LOG_INFO, L"marker");
        EXPECT_EQ(NextText(), "marker");
    }

    QLTEST::TempDir m_dir;
    QLTEST::DatagramReceiver m_receiver{(m_dir.Path() / "log").string()};
    std::unique_ptr<SettingCommon> m_store = std::make_unique<SettingCommon>();
};

TEST_F(EventLogTest, OnlyInformationWarningAndErrorAreReported)
{
    const struct {
        int level;
        const char* priority; // daemon facility; "" for no event
    } cases[] = {{0, ""}, {1, "<30>"}, {2, "<28>"}, {3, "<27>"}, {4, ""}, {5, ""}, {6, ""}};
    for (const auto& c : cases) {
        EventLog::Report(static_cast<LogLevel>(c.level), L"level " + std::to_wstring(c.level));
        if (*c.priority == '\0') {
            ExpectNothingBefore();
            continue;
        }
        const auto datagram = m_receiver.Receive();
        ASSERT_TRUE(datagram.has_value()) << "level " << c.level;
        EXPECT_EQ(datagram->rfind(c.priority, 0), 0u) << *datagram;
        EXPECT_TRUE(
            datagram->ends_with(" tvclient[" + std::to_string(getpid()) + "]: level " + std::to_string(c.level)))
            << *datagram;
    }
}

TEST_F(EventLogTest, TextLengthBounds)
{
    EventLog::Report(LOG_ERROR, L"");
    EventLog::Report(LOG_ERROR, std::wstring(EventLog::kMaxTextLength + 1, L'y'));
    ExpectNothingBefore();
    EventLog::Report(LOG_ERROR, std::wstring(EventLog::kMaxTextLength, L'x'));
    EXPECT_EQ(NextText(), std::string(31839, 'x'));
    EventLog::Report(LOG_WARNING, L"\u65E5\u672C");
    EXPECT_EQ(NextText(), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(EventLogTest, NothingWithoutSettingsStoreOrSource)
{
    m_store.reset();
    EventLog::Report(LOG_ERROR, L"no store");
    m_store = std::make_unique<SettingCommon>();
    ExpectNothingBefore();

    EventLog::s_source.reset();
    EXPECT_NO_THROW(EventLog::Report(LOG_ERROR, L"no source"));
}

TEST_F(EventLogTest, OpenKeepsTheFirstSourceAndRefusesAnEmptyName)
{
    EXPECT_TRUE(EventLog::Open(L"other", m_receiver.Path()));
    EventLog::Report(LOG_INFO, L"x");
    const auto datagram = m_receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_NE(datagram->find(" tvclient["), std::string::npos) << *datagram;

    EventLog::s_source.reset();
    EXPECT_FALSE(EventLog::Open(L"", m_receiver.Path()));
    EXPECT_FALSE(EventLog::s_source);
}

// A record reaches the system log as one message: what it carries cannot
// start another one.
TEST_F(EventLogTest, RecordIsOneMessageWhateverItCarries)
{
    const LogRecord record =
        LogRecord(L"refused\r\n<27>Jan  1 00:00:00 tvclient[1]: forged").Add("response_message", "a\nb\tc");
    EventLog::Report(LOG_ERROR, record.ToString());
    EXPECT_EQ(NextText(), R"(message : "refused\r\n<27>Jan  1 00:00:00 tvclient[1]: forged")"
                          "\t"
                          R"(response_message : "a\nb\tc")");
}

TEST(EventLogInstall, RefusesOnlyAnEmptyName)
{
    EXPECT_FALSE(EventLog::Install(L""));
    EXPECT_TRUE(EventLog::Install(L"telvanor Client Service"));
}

} // namespace
