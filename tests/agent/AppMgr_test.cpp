#include "AppMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "log/EventLog.h"
#include "log/Logger.h"
#include "settings/SettingCommon.h"
#include "support/DatagramReceiver.h"
#include "support/TempDir.h"

namespace {

using namespace QLCOMMON;
using QLAGENT::AppMgr;

// The service's hook targets with a real log file and a real syslog socket.
class AppMgrHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        Logger::s_instance = std::make_unique<Logger>((dir.Path() / "tvcln.log").wstring(), LOG_ANNOYING);
        ASSERT_TRUE(EventLog::Open(L"tvclient", receiver.Path()));
    }
    void TearDown() override
    {
        EventLog::s_source.reset();
        Logger::s_instance.reset();
    }

    std::string LogFile() const
    {
        std::ifstream in(dir.Path() / "tvcln.log", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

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
        const std::string before = LogFile();
        AppMgr::WriteLogLine(static_cast<LOG_LEVEL>(c.level), L"line");
        const std::string added = LogFile().substr(before.size());
        if (*c.fileLevel == '\0') {
            EXPECT_TRUE(added.empty()) << "level " << c.level << ": " << added;
        } else {
            EXPECT_NE(added.find(std::string("\tlevel:") + c.fileLevel + "\tusername:\tline\r\n"), std::string::npos)
                << "level " << c.level << ": " << added;
        }
        EXPECT_EQ(NextPriority(), c.priority) << "level " << c.level;
    }
}

TEST_F(AppMgrHookTest, ErrorLineIsAnErrorInFileAndEventLog)
{
    AppMgr::WriteErrorLine(L"messageid : \"ql-agent-029-001\"\tmessage : \"x\"");
    EXPECT_TRUE(LogFile().ends_with("\tlevel:ERROR\tusername:\tmessageid : \"ql-agent-029-001\"\tmessage : \"x\"\r\n"));
    EXPECT_EQ(NextPriority(), "<27>");

    // Too long for an event, still written to the file.
    AppMgr::WriteErrorLine(std::wstring(EventLog::kMaxTextLength + 1, L'e'));
    EXPECT_TRUE(LogFile().ends_with(std::string(31840, 'e') + "\r\n"));
    EXPECT_EQ(NextPriority(), "");
}

} // namespace
