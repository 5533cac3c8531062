#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace QLCOMMON::SVC_UI_PRTCL {

// Takes values one after the other from a received frame. Every step checks that
// the frame holds the bytes asked for, so a frame whose counts or lengths lie can
// never make a reader look past its end.
class FrameReader {
public:
    FrameReader(const std::vector<uint8_t>& frame, std::size_t offset);

    bool U32(uint32_t& value);
    bool I32(int32_t& value);
    // The next count bytes, in place.
    bool Bytes(std::size_t count, const uint8_t*& bytes);

private:
    const std::vector<uint8_t>& m_frame;
    std::size_t m_offset;
};

} // namespace QLCOMMON::SVC_UI_PRTCL
