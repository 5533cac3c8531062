#include "win-common/pipe/FrameCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/MsgHeader.h"

namespace {

using QLCOMMON::SVC_UI_PRTCL::FrameCollector;
using QLCOMMON::SVC_UI_PRTCL::LittleEndian;
using QLCOMMON::SVC_UI_PRTCL::MsgHeader;
using State = FrameCollector::State;

std::vector<uint8_t> Frame(uint32_t size, uint8_t fill)
{
    // A size beyond the limit makes a frame of its head alone.
    std::vector<uint8_t> frame(std::clamp<uint32_t>(size, 4, MsgHeader::kMaxFrameSize), fill);
    LittleEndian::Put32(frame.data(), size);
    return frame;
}

// Feeds the bytes in pieces of the given length, each no longer than what the
// collector wants (as the server reads); the frames that came out whole.
std::vector<std::vector<uint8_t>> Collect(const std::vector<uint8_t>& bytes, std::size_t piece, State* last)
{
    FrameCollector collector;
    std::vector<std::vector<uint8_t>> frames;
    std::size_t at = 0;
    while (at < bytes.size() && collector.Current() != State::BadSize) {
        const std::size_t count = std::min<std::size_t>({piece, bytes.size() - at, collector.Wanted()});
        EXPECT_GT(count, 0U);
        collector.Append(bytes.data() + at, count);
        at += count;
        if (collector.Current() == State::Whole) {
            frames.push_back(collector.Take());
        }
    }
    *last = collector.Current();
    return frames;
}

TEST(FrameCollectorTest, FramesComeOutWholeWhateverThePieces)
{
    std::vector<uint8_t> bytes = Frame(16, 1);
    const std::vector<uint8_t> second = Frame(40, 2);
    const std::vector<uint8_t> third = Frame(MsgHeader::kMaxFrameSize, 3);
    bytes.insert(bytes.end(), second.begin(), second.end());
    bytes.insert(bytes.end(), third.begin(), third.end());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{4099}, bytes.size()}) {
        // Small pieces go up to the largest frame's head only.
        const std::vector<uint8_t> input =
            piece < 16 ? std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16 + 40 + 20) : bytes;
        State last = State::BadSize;
        const auto frames = Collect(input, piece, &last);
        ASSERT_EQ(frames.size(), piece < 16 ? 2U : 3U) << "pieces of " << piece;
        EXPECT_EQ(frames[0], Frame(16, 1));
        EXPECT_EQ(frames[1], second);
        if (piece >= 16) {
            EXPECT_EQ(frames[2], third);
        }
        EXPECT_EQ(last, State::Incomplete);
    }
}

TEST(FrameCollectorTest, SizeOutsideTheFrameLimitsStopsTheConnection)
{
    for (const uint32_t size : {0U, 15U, MsgHeader::kMaxFrameSize + 1, 0xFFFFFFFFU}) {
        State last = State::Whole;
        std::vector<uint8_t> bytes = Frame(size, 0);
        bytes.resize(64, 0);
        EXPECT_TRUE(Collect(bytes, 1, &last).empty()) << size;
        EXPECT_EQ(last, State::BadSize) << size;
    }
}

TEST(FrameCollectorTest, WantsNoMoreThanTheFrameBeingGathered)
{
    FrameCollector collector;
    EXPECT_EQ(collector.Wanted(), 4U);
    const std::vector<uint8_t> frame = Frame(20, 7);
    // More bytes than the frame holds: only its own are taken.
    std::vector<uint8_t> bytes = frame;
    bytes.resize(40, 9);
    EXPECT_EQ(collector.Append(bytes.data(), 2), State::Incomplete);
    EXPECT_EQ(collector.Wanted(), 2U);
    // The size's last bytes: the rest of the frame is wanted next.
    EXPECT_EQ(collector.Append(bytes.data() + 2, bytes.size() - 2), State::Incomplete);
    EXPECT_EQ(collector.Wanted(), 16U);
    EXPECT_EQ(collector.Append(bytes.data() + 4, bytes.size() - 4), State::Whole);
    EXPECT_EQ(collector.Wanted(), 0U);
    EXPECT_EQ(collector.Take(), frame);
    EXPECT_EQ(collector.Current(), State::Incomplete);
    EXPECT_TRUE(collector.Take().empty());
}

} // namespace
