#include "win-common/relay/PipeLineBuffer.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include <gtest/gtest.h>

using QLCOMMON::PipeLineBuffer;

namespace {

std::string Drained(PipeLineBuffer& buffer, PipeLineBuffer::Block& block, const std::atomic<bool>& stop)
{
    const uint32_t count = buffer.Drain(block, stop);
    return std::string(reinterpret_cast<const char*>(block.get()), count);
}

PipeLineBuffer::Filler Writes(const std::string& bytes, bool answer = true)
{
    return [bytes, answer](uint8_t* destination) {
        std::memcpy(destination, bytes.data(), bytes.size());
        return answer;
    };
}

} // namespace

TEST(PipeLineBufferTest, FilledAndCopiedBytesDrainInOrder)
{
    PipeLineBuffer buffer;
    ASSERT_TRUE(buffer.Init(16));
    std::atomic<bool> stop{false};
    const auto* copied = reinterpret_cast<const uint8_t*>("abc");
    EXPECT_EQ(buffer.Append(copied, 3, stop), PipeLineBuffer::kAppended);
    EXPECT_EQ(buffer.AppendFilled(4, Writes("defg"), stop), PipeLineBuffer::kAppended);

    PipeLineBuffer::Block block = buffer.NewBlock();
    EXPECT_EQ(Drained(buffer, block, stop), "abcdefg");
    // The block the buffer got back in the exchange takes the next bytes.
    EXPECT_EQ(buffer.AppendFilled(16, Writes("0123456789abcdef"), stop), PipeLineBuffer::kAppended);
    EXPECT_EQ(Drained(buffer, block, stop), "0123456789abcdef");
}

TEST(PipeLineBufferTest, AFillThatFailsAddsNothing)
{
    PipeLineBuffer buffer;
    ASSERT_TRUE(buffer.Init(8));
    std::atomic<bool> stop{false};
    EXPECT_EQ(buffer.AppendFilled(2, Writes("ab"), stop), PipeLineBuffer::kAppended);
    EXPECT_EQ(buffer.AppendFilled(3, Writes("xyz", false), stop), PipeLineBuffer::kNotFilled);
    EXPECT_EQ(buffer.AppendFilled(2, Writes("cd"), stop), PipeLineBuffer::kAppended);

    PipeLineBuffer::Block block = buffer.NewBlock();
    EXPECT_EQ(Drained(buffer, block, stop), "abcd");
}

TEST(PipeLineBufferTest, AFillIsAskedOnlyOnceTheBytesFit)
{
    PipeLineBuffer buffer;
    ASSERT_TRUE(buffer.Init(4));
    std::atomic<bool> stop{false};
    std::atomic<bool> asked{false};
    const auto marking = [&](uint8_t* destination) {
        asked = true;
        std::memset(destination, 'z', 4);
        return true;
    };
    EXPECT_EQ(buffer.AppendFilled(5, marking, stop), PipeLineBuffer::kDoesNotFit);
    EXPECT_FALSE(asked);

    EXPECT_EQ(buffer.AppendFilled(2, Writes("ab"), stop), PipeLineBuffer::kAppended);
    auto waiting = std::async(std::launch::async, [&] { return buffer.AppendFilled(4, marking, stop); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(asked);

    PipeLineBuffer::Block block = buffer.NewBlock();
    EXPECT_EQ(Drained(buffer, block, stop), "ab");
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), PipeLineBuffer::kAppended);
    EXPECT_EQ(Drained(buffer, block, stop), "zzzz");
}

TEST(PipeLineBufferTest, AStopEndsAWaitingFillWithoutAskingIt)
{
    PipeLineBuffer buffer;
    ASSERT_TRUE(buffer.Init(2));
    std::atomic<bool> stop{false};
    std::atomic<bool> asked{false};
    EXPECT_EQ(buffer.AppendFilled(2, Writes("ab"), stop), PipeLineBuffer::kAppended);
    auto waiting = std::async(std::launch::async, [&] {
        return buffer.AppendFilled(
            1,
            [&](uint8_t*) {
                asked = true;
                return true;
            },
            stop);
    });
    stop = true;
    buffer.Wake();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), PipeLineBuffer::kStopped);
    EXPECT_FALSE(asked);
}
