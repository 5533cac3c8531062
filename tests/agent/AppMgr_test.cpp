#include "AppMgr.h"

#include <gtest/gtest.h>

#include <string>

#include "log/EventLog.h"
#include "settings/SettingCommon.h"
#include "support/DatagramReceiver.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using namespace QLCOMMON;
using QLAGENT::AppMgr;

// The service's hook targets with a real log file and a real syslog socket.
class AppMgrHookTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EventLog::Open(L"tvclient", receiver.Path())); }
    void TearDown() override { EventLog::s_source.reset(); }

    // The priority of the next event, or "" when the marker comes first.
    std::string NextPriority()
    {
        EventLog::Report(LOG_INFO, L"marker");
        const auto datagram = receiver.Receive();
        if (!datagram || datagram->ends_with("]: marker")) {
            return "";
        }
        receiver.Receive();  // the marker itself
        return datagram->substr(0, datagram->find('>') + 1);
    }

    QLTEST::LogCapture log;
    QLTEST::TempDir dir;
    QLTEST::DatagramReceiver receiver{(dir.Path() / "log").string()};
    SettingCommon store;
};

TEST_F(AppMgrHookTest, LogLineGoesToFileAndEventLogByLevel)
{
    const struct {
        int level;
        const char* priority;  // "" for no event
        const char* fileLevel;  // "" for no file line
    } cases[] = {
        {0, "<30>", ""},  {1, "<30>", "INFO"}, {2, "<28>", "WARNING"}, {3, "<27>", "ERROR"},
        {4, "", "DEBUG"}, {5, "", "ANNOYING"}, {9, "<30>", ""},
    };
    for (const auto& c : cases) {
        const size_t before = log.Lines().size();
        AppMgr::WriteLogLine(static_cast<LOG_LEVEL>(c.level), L"line");
        const auto lines = log.Lines();
        if (*c.fileLevel == '\0') {
            EXPECT_EQ(lines.size(), before) << "level " << c.level;
        } else {
            ASSERT_EQ(lines.size(), before + 1) << "level " << c.level;
            EXPECT_TRUE(lines.back().ends_with(std::string("\tlevel:") + c.fileLevel + "\tusername:\tline"))
                << lines.back();
        }
        EXPECT_EQ(NextPriority(), c.priority) << "level " << c.level;
    }
}

TEST_F(AppMgrHookTest, ErrorLineIsAnErrorInFileAndEventLog)
{
    AppMgr::WriteErrorLine(L"messageid : \"ql-agent-029-001\"\tmessage : \"x\"");
    EXPECT_TRUE(log.Lines().back().ends_with("\tlevel:ERROR\tusername:\tmessageid : \"ql-agent-029-001\"\tmessage : \"x\""));
    EXPECT_EQ(NextPriority(), "<27>");

    // Too long for an event, still written to the file.
    AppMgr::WriteErrorLine(std::wstring(EventLog::kMaxTextLength + 1, L'e'));
    EXPECT_TRUE(log.Lines().back().ends_with("\t" + std::string(31840, 'e')));
    EXPECT_EQ(NextPriority(), "");
}

} // namespace
