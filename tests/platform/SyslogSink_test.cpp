#include "platform/SyslogSink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DatagramReceiver.h"
#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::SyslogSink;

class SyslogSinkTest : public testing::Test {
protected:
    QLTEST::TempDir m_dir;
    QLTEST::DatagramReceiver m_receiver{(m_dir.Path() / "log").string()};
};

TEST_F(SyslogSinkTest, SendsOneRfc3164DatagramPerLine)
{
    const struct {
        SyslogSink::Severity severity;
        const char* priority;
    } cases[] = {{SyslogSink::Severity::Error, "<27>"},
                 {SyslogSink::Severity::Warning, "<28>"},
                 {SyslogSink::Severity::Info, "<30>"}};
    SyslogSink sink(m_receiver.Path(), "tvclient");
    ASSERT_TRUE(sink.IsOpen());
    const std::regex shape(R"(<\d+>[A-Z][a-z]{2} [ 1-3]\d \d{2}:\d{2}:\d{2} tvclient\[(\d+)\]: (.*))");
    for (const auto& c : cases) {
        sink.Send(c.severity, "line \xE6\x97\xA5 one");
        const auto datagram = m_receiver.Receive();
        ASSERT_TRUE(datagram.has_value());
        EXPECT_EQ(datagram->rfind(c.priority, 0), 0u) << *datagram;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(*datagram, match, shape)) << *datagram;
        EXPECT_EQ(match[1].str(), std::to_string(getpid()));
        EXPECT_EQ(match[2].str(), "line \xE6\x97\xA5 one");
    }
}

TEST_F(SyslogSinkTest, IdentifierCannotBreakTheTag)
{
    SyslogSink sink(m_receiver.Path(), "telvanor Client Service: [x]\n");
    sink.Send(SyslogSink::Severity::Info, "text");
    const auto datagram = m_receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_NE(datagram->find(" telvanor_Client_Service___x__[" + std::to_string(getpid()) + "]: text"),
              std::string::npos)
        << *datagram;
}

TEST_F(SyslogSinkTest, MissingOrOverlongSocketPathDropsLinesWithoutBlocking)
{
    SyslogSink missing((m_dir.Path() / "absent").string(), "tvclient");
    missing.Send(SyslogSink::Severity::Error, "lost");
    SyslogSink overlong(std::string(200, 'x'), "tvclient");
    overlong.Send(SyslogSink::Severity::Error, "lost");
    EXPECT_FALSE(m_receiver.Receive(0).has_value());
}

// Nobody reads: once the socket's queue is full the sender must drop, not wait.
TEST_F(SyslogSinkTest, FullReceiverNeverBlocksTheSender)
{
    SyslogSink sink(m_receiver.Path(), "tvclient");
    const std::string text(4096, 'z');
    for (int i = 0; i < 2000; ++i) {
        sink.Send(SyslogSink::Severity::Info, text);
    }
    EXPECT_TRUE(m_receiver.Receive(0).has_value());
}

// Kept within the socket's queue (10 datagrams by default) since nobody reads meanwhile.
TEST_F(SyslogSinkTest, ThreadsShareOneSink)
{
    SyslogSink sink(m_receiver.Path(), "tvclient");
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < 2; ++i) {
                sink.Send(SyslogSink::Severity::Info, "t" + std::to_string(t));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 8; ++i) {
        const auto datagram = m_receiver.Receive();
        ASSERT_TRUE(datagram.has_value());
        EXPECT_EQ(datagram->find(": t"), datagram->size() - 4) << *datagram;
    }
    EXPECT_FALSE(m_receiver.Receive(0).has_value());
}

} // namespace
