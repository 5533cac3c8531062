// Feeds arbitrary bytes to the request server's frame gathering, as a hostile
// tray client could send them, in pieces of a length the input chooses: the
// frames that come out, one after the other, are exactly the bytes that went
// in, each of a size the protocol allows; a bad size stops the gathering at
// once; and every frame makes its message, which frames again.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "win-common/pipe/FrameCollector.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace {

using namespace QLCOMMON::SVC_UI_PRTCL;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_request_frames: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t piece = std::size_t{data[0]} + 1;
    const uint8_t* bytes = data + 1;
    const std::size_t count = size - 1;

    FrameCollector collector;
    std::vector<uint8_t> frames;
    std::size_t at = 0;
    while (at < count && collector.Current() == FrameCollector::State::Incomplete) {
        const uint32_t wanted = collector.Wanted();
        Check(wanted > 0, "an incomplete frame wants nothing");
        const std::size_t given = std::min(piece, count - at);
        collector.Append(bytes + at, given);
        at += std::min<std::size_t>(given, wanted);
        if (collector.Current() == FrameCollector::State::Whole) {
            const std::vector<uint8_t> frame = collector.Take();
            Check(frame.size() >= MsgHeader::kSize && frame.size() <= MsgHeader::kMaxFrameSize,
                  "a frame of a size outside the limits");
            Check(LittleEndian::Get32(frame.data()) == frame.size(), "a frame not as long as its size says");
            frames.insert(frames.end(), frame.begin(), frame.end());
            std::unique_ptr<MsgBase> message;
            if (TakeMessage(frame, message) == 0 && message) {
                std::vector<uint8_t> again;
                Check(message->Serialize(again) && again.size() == message->size, "a message that does not frame");
            }
        }
    }
    Check(std::equal(frames.begin(), frames.end(), bytes), "the frames are not the bytes that came");
    if (collector.Current() == FrameCollector::State::BadSize) {
        const uint32_t announced = LittleEndian::Get32(bytes + frames.size());
        Check(announced < MsgHeader::kSize || announced > MsgHeader::kMaxFrameSize, "a good size refused");
        Check(at == frames.size() + 4, "bytes taken past a bad size");
    }
    return 0;
}
