#include "win-common/log/Logger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DatagramReceiver.h"
#include "tests/support/DescriptorShortage.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/TempDir.h"
#include "win-common/log/EventLog.h"
#include "win-common/settings/SettingCommon.h"

namespace {

using namespace QLCOMMON;
namespace fs = std::filesystem;
using QLTEST::ScopedTimeZone;

std::chrono::system_clock::time_point Utc(int64_t secondsSinceEpoch, int millis)
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(secondsSinceEpoch) +
                                                 std::chrono::milliseconds(millis));
}

struct StampCase {
    const char* tz;
    int64_t utcSeconds;
    int millis;
    std::wstring stamp;
};

class LoggerTimeStampTest : public testing::TestWithParam<StampCase> {};

TEST_P(LoggerTimeStampTest, LocalTimeWithOffsetInEffect)
{
    const StampCase& c = GetParam();
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(Logger::TimeStamp(Utc(c.utcSeconds, c.millis)), c.stamp) << c.tz;
}

constexpr int64_t kJan15 = 1705276800; // 2024-01-15 00:00:00 UTC
constexpr int64_t kJul01 = 1719835200; // 2024-07-01 12:00:00 UTC

INSTANTIATE_TEST_SUITE_P(
    Zones, LoggerTimeStampTest,
    testing::Values(StampCase{"JST-9", kJan15, 123, L"2024-01-15 09:00:00.123 +09:00"},
                    StampCase{"UTC0", kJan15, 5, L"2024-01-15 00:00:00.005 +00:00"},
                    StampCase{"IST-5:30", kJan15, 0, L"2024-01-15 05:30:00.000 +05:30"},
                    StampCase{"EST5EDT,M3.2.0,M11.1.0", kJan15, 999, L"2024-01-14 19:00:00.999 -05:00"},
                    StampCase{"NST3:30NDT,M3.2.0,M11.1.0", kJan15, 0, L"2024-01-14 20:30:00.000 -03:30"},
                    // During daylight-saving time the offset written is the one in effect.
                    StampCase{"EST5EDT,M3.2.0,M11.1.0", kJul01, 0, L"2024-07-01 08:00:00.000 -04:00"},
                    StampCase{"NST3:30NDT,M3.2.0,M11.1.0", kJul01, 0, L"2024-07-01 09:30:00.000 -02:30"},
                    StampCase{"CET-1CEST,M3.5.0,M10.5.0/3", kJul01, 0, L"2024-07-01 14:00:00.000 +02:00"},
                    // Milliseconds are cut, never rounded up into the next second.
                    StampCase{"UTC0", 0, 999, L"1970-01-01 00:00:00.999 +00:00"}));

// The process writer pointed at a real file in a temp folder; the bytes are read
// as written, so that line ends and encoding are checked too.
class LoggerTest : public testing::Test {
protected:
    void Make(int32_t maxLevel)
    {
        m_capture.reset(); // the previous writer goes back before the next one is made
        m_capture.emplace(maxLevel);
        m_path = m_capture->Path();
    }

    std::string Contents() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string all = Contents();
        for (size_t start = 0; start < all.size();) {
            const size_t end = all.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "line without CR LF: " << all.substr(start);
                break;
            }
            lines.push_back(all.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    std::optional<QLTEST::LogCapture> m_capture;
    fs::path m_path;
};

TEST_F(LoggerTest, LineHasTimeLevelUserAndTextInUtf8WithCrLf)
{
    ScopedTimeZone zone("JST-9");
    Make(LOG_ANNOYING);
    Logger::Write(LOG_WARNING, L"connect \u63A5\u7D9A");
    const std::string all = Contents();
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.substr(0, 3), "\xEF\xBB\xBF");
    const std::regex shape(
        R"(time:\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \+09:00\tlevel:WARNING\tusername:\tconnect \xE6\x8E\xA5\xE7\xB6\x9A\r\n)");
    EXPECT_TRUE(std::regex_match(all, shape)) << all;
}

TEST_F(LoggerTest, LevelNamesAndFiltering)
{
    const struct {
        int32_t maxLevel;
        std::vector<std::string> names; // the level names written for levels 0..6
    } cases[] = {
        {0, {}},
        {3, {"INFO", "WARNING", "ERROR"}},
        {5, {"INFO", "WARNING", "ERROR", "DEBUG", "ANNOYING"}},
    };
    for (const auto& c : cases) {
        Make(c.maxLevel);
        for (int level = 0; level <= 6; ++level) {
            Logger::Write(static_cast<LogLevel>(level), L"text");
        }
        std::vector<std::string> names;
        for (const std::string& line : Lines()) {
            const size_t at = line.find("\tlevel:") + 7;
            names.push_back(line.substr(at, line.find('\t', at) - at));
        }
        EXPECT_EQ(names, c.names) << "maxLevel " << c.maxLevel;
    }
}

TEST_F(LoggerTest, EmptyTextOnlyThroughWriteDebug)
{
    Make(LOG_ANNOYING);
    Logger::Write(LOG_INFO, L"");
    EXPECT_FALSE(fs::exists(m_path));
    Logger::WriteDebug(LOG_INFO, L"");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("\tusername:\t")) << lines[0];
}

TEST_F(LoggerTest, RecordsAreWrittenRendered)
{
    Make(LOG_ERROR);
    Logger::WriteRecord(LOG_WARNING, LogRecord("bad").AddFunction("QLCOMMON::Json::Parse"));
    Logger::WriteDebug(LOG_ERROR, LogRecord("dbg").Add("n", 2));
    Logger::WriteRecord(LOG_DEBUG, LogRecord("filtered"));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("\tmessage : \"bad\"\tfunction : \"QLCOMMON::Json::Parse\"")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("\tlevel:ERROR\tusername:\tmessage : \"dbg\"\tn : 2")) << lines[1];
}

TEST_F(LoggerTest, UserNameComesFromSettingsStore)
{
    Make(LOG_INFO);
    {
        SettingCommon store;
        store.SetName("\xE5\xB1\xB1\xE7\x94\xB0"); // 山田
        Logger::Write(LOG_INFO, L"with store");
    }
    Logger::Write(LOG_INFO, L"without store");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\tusername:\xE5\xB1\xB1\xE7\x94\xB0\twith store"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\tusername:\twithout store"), std::string::npos) << lines[1];
}

// The user name is asked for at every line: a name changed between two lines
// shows from the next line on; a writer given no reader names no one.
TEST_F(LoggerTest, UserNameIsReadAtEveryLine)
{
    Make(LOG_INFO);
    std::string name = "first";
    Logger::s_instance = std::make_unique<Logger>(m_path.wstring(), LOG_INFO, [&name] { return name; });
    Logger::Write(LOG_INFO, L"one");
    name = "second";
    Logger::Write(LOG_INFO, L"two");
    Logger::s_instance = std::make_unique<Logger>(m_path.wstring(), LOG_INFO);
    Logger::Write(LOG_INFO, L"three");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("\tusername:first\tone")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("\tusername:second\ttwo")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("\tusername:\tthree")) << lines[2];
}

// The program's last lines come while its settings store goes away: a line
// has the store's name or none, and once a line has none the store is never
// read again (under the thread sanitizer, a read of the store against its
// destruction fails the test; under the address sanitizer, one of freed memory).
TEST_F(LoggerTest, ThreadLoggingWhileTheStoreIsDestroyedNeverReadsIt)
{
    Make(LOG_INFO);
    const std::string name(40, 'n'); // longer than a string's inner buffer: the store frees it
    auto store = std::make_unique<SettingCommon>();
    store->SetName(name);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        while (!stop) {
            Logger::Write(LOG_INFO, L"tick");
            ++written;
        }
    });
    EXPECT_TRUE(QLTEST::Eventually([&] { return written > 0; }));
    store.reset();
    const int atDestruction = written;
    EXPECT_TRUE(QLTEST::Eventually([&] { return written > atDestruction + 1; }));
    stop = true;
    writer.join();

    const auto lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    const std::regex line("time:[^\t]+\tlevel:INFO\tusername:(" + name + ")?\ttick");
    bool named = true;
    for (const std::string& text : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        if (named) {
            named = match[1].matched;
        } else {
            EXPECT_FALSE(match[1].matched) << "named line after the store went: " << text;
        }
    }
    EXPECT_FALSE(named) << "no line after the store went";
}

TEST_F(LoggerTest, LineFeedsInsideTheTextBecomeCrLf)
{
    Make(LOG_INFO);
    Logger::Write(LOG_INFO, L"first\nsecond");
    EXPECT_TRUE(Contents().ends_with("\tfirst\r\nsecond\r\n"));
}

TEST_F(LoggerTest, AppendsAndStartsANewFileWhenMovedAway)
{
    const mode_t oldMask = umask(022);
    Make(LOG_INFO);
    {
        std::ofstream(m_path, std::ios::binary) << "kept\r\n";
    }
    Logger::Write(LOG_INFO, L"one");
    EXPECT_TRUE(Contents().starts_with("kept\r\n"));

    // Moved away while the program runs: the next line starts a new file.
    fs::rename(m_path, m_path.parent_path() / "old.log");
    Logger::Write(LOG_INFO, L"two");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(Lines()[0].ends_with("\ttwo"));
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    umask(oldMask);
}

// A line written when the process has no descriptor to spare is not lost: the
// failures that come with a full descriptor table are the ones to log.
TEST_F(LoggerTest, LineIsWrittenWithoutAFreeDescriptor)
{
    Make(LOG_INFO);
    Logger::Write(LOG_INFO, L"before");
    {
        const QLTEST::DescriptorShortage shortage;
        Logger::Write(LOG_INFO, L"while every descriptor is taken");
    }
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("\tlevel:INFO\tusername:\twhile every descriptor is taken")) << lines[1];
}

TEST_F(LoggerTest, RemovedOrReplacedFileIsStartedAnew)
{
    Make(LOG_INFO);
    Logger::Write(LOG_INFO, L"one");
    fs::remove(m_path);
    Logger::Write(LOG_INFO, L"two");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(Lines()[0].ends_with("\ttwo"));

    // Another file put in its place, as a rotation that copies does.
    {
        std::ofstream(m_path.parent_path() / "fresh.log", std::ios::binary) << "fresh\r\n";
    }
    fs::rename(m_path.parent_path() / "fresh.log", m_path);
    Logger::Write(LOG_INFO, L"three");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "fresh");
    EXPECT_TRUE(lines[1].ends_with("\tthree"));
}

TEST_F(LoggerTest, LinkPutInPlaceOfTheOpenFileIsNotFollowed)
{
    Make(LOG_INFO);
    Logger::Write(LOG_INFO, L"one");
    const fs::path victim = m_path.parent_path() / "victim";
    {
        std::ofstream(victim, std::ios::binary) << "untouched";
    }
    fs::rename(m_path, m_path.parent_path() / "old.log");
    fs::create_symlink(victim, m_path);
    Logger::Write(LOG_INFO, L"must not land in the victim");
    std::ifstream in(victim, std::ios::binary);
    std::string victimText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(victimText, "untouched");
    std::ifstream old(m_path.parent_path() / "old.log", std::ios::binary);
    std::string oldText((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    EXPECT_EQ(oldText.find("must not land"), std::string::npos) << "nor in the file that was moved away";
}

TEST_F(LoggerTest, LinkAtTheLogPathIsNotFollowed)
{
    Make(LOG_INFO);
    const fs::path victim = m_path.parent_path() / "victim";
    {
        std::ofstream(victim, std::ios::binary) << "untouched";
    }
    fs::create_symlink(victim, m_path);
    Logger::Write(LOG_INFO, L"must not land in the victim");
    std::ifstream in(victim, std::ios::binary);
    std::string victimText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(victimText, "untouched");
    EXPECT_TRUE(fs::is_symlink(m_path));
}

// With a link at the log path nothing is logged at all; the event log is told
// once, not at every lost line, and again only after the file was written in
// between.
TEST_F(LoggerTest, LinkAtTheLogPathIsReportedOnceToTheEventLog)
{
    Make(LOG_ANNOYING);
    SettingCommon store;
    QLTEST::DatagramReceiver receiver((m_path.parent_path() / "syslog").string());
    ASSERT_TRUE(EventLog::Open(L"tvclient", receiver.Path()));
    const fs::path victim = m_path.parent_path() / "victim";
    {
        std::ofstream(victim, std::ios::binary) << "untouched";
    }
    fs::create_symlink(victim, m_path);
    for (int i = 0; i < 3; ++i) {
        Logger::Write(LOG_INFO, L"lost " + std::to_wstring(i));
        Logger::WriteDebug(LOG_ERROR, LogRecord("lost record"));
    }
    const auto event = receiver.Receive();
    ASSERT_TRUE(event.has_value());
    EXPECT_TRUE(event->starts_with("<27>")) << *event;
    EXPECT_NE(event->find(R"(messageid : "ql-agent-030-001")"), std::string::npos) << *event;
    EXPECT_NE(event->find("path : \"" + m_path.string() + "\""), std::string::npos) << *event;
    EXPECT_FALSE(receiver.Receive(300).has_value()) << "one event only";
    std::ifstream in(victim, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "untouched");

    // Put right, written, then a link again: told again.
    fs::remove(m_path);
    Logger::Write(LOG_INFO, L"written");
    ASSERT_EQ(Lines().size(), 1u);
    fs::remove(m_path);
    fs::create_symlink(victim, m_path);
    Logger::Write(LOG_INFO, L"lost again");
    Logger::Write(LOG_INFO, L"lost again");
    EXPECT_TRUE(receiver.Receive().has_value());
    EXPECT_FALSE(receiver.Receive(300).has_value());
    EventLog::s_source.reset();
}

TEST_F(LoggerTest, MissingFolderOrNoLoggerLosesTheLineSilently)
{
    QLTEST::TempDir dir;
    Logger::s_instance = std::make_unique<Logger>((dir.Path() / "absent" / "tvcln.log").wstring(), LOG_INFO);
    EXPECT_NO_THROW(Logger::Write(LOG_INFO, L"lost"));
    EXPECT_FALSE(fs::exists(dir.Path() / "absent"));
    Logger::s_instance.reset();
    EXPECT_NO_THROW(Logger::Write(LOG_INFO, L"lost"));
    EXPECT_NO_THROW(Logger::WriteDebug(LOG_INFO, LogRecord("lost")));
}

TEST_F(LoggerTest, ConcurrentWritersProduceWholeLines)
{
    Make(LOG_INFO);
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::wstring body(3000, static_cast<wchar_t>(L'a' + t));
            for (int i = 0; i < kLines; ++i) {
                Logger::Write(LOG_INFO, std::to_wstring(t) + L":" + std::to_wstring(i) + L":" + body);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::regex head(R"(time:[^\t]+\tlevel:INFO\tusername:\t(\d):(\d+):)");
    std::map<int, int> nextOfThread;
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line, match, head) && match.position(0) == 0) << line.substr(0, 120);
        const int t = std::stoi(match[1].str());
        EXPECT_EQ(match.suffix().str(), std::string(3000, static_cast<char>('a' + t)));
        // One thread's lines keep their order.
        EXPECT_EQ(std::stoi(match[2].str()), nextOfThread[t]++);
    }
}

} // namespace
