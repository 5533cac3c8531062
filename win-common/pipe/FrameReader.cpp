#include "win-common/pipe/FrameReader.h"

#include "win-common/pipe/LittleEndian.h"

namespace QLCOMMON::SVC_UI_PRTCL {

FrameReader::FrameReader(const std::vector<uint8_t>& frame, std::size_t offset) : m_frame(frame), m_offset(offset)
{
}

bool FrameReader::Bytes(std::size_t count, const uint8_t*& bytes)
{
    if (m_offset > m_frame.size() || count > m_frame.size() - m_offset) {
        return false;
    }
    bytes = m_frame.data() + m_offset;
    m_offset += count;
    return true;
}

bool FrameReader::U32(uint32_t& value)
{
    const uint8_t* bytes = nullptr;
    if (!Bytes(4, bytes)) {
        return false;
    }
    value = LittleEndian::Get32(bytes);
    return true;
}

bool FrameReader::I32(int32_t& value)
{
    uint32_t raw = 0;
    if (!U32(raw)) {
        return false;
    }
    value = static_cast<int32_t>(raw);
    return true;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
