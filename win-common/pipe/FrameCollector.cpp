#include "win-common/pipe/FrameCollector.h"

#include <algorithm>

#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/MsgHeader.h"

namespace QLCOMMON::SVC_UI_PRTCL {

namespace {

constexpr uint32_t kSizeBytes = 4;

} // namespace

uint32_t FrameCollector::Wanted() const
{
    if (m_state != State::Incomplete) {
        return 0;
    }
    const uint32_t target = m_size == 0 ? kSizeBytes : m_size;
    return target - static_cast<uint32_t>(m_frame.size());
}

FrameCollector::State FrameCollector::Append(const uint8_t* bytes, std::size_t count)
{
    const std::size_t taken = std::min<std::size_t>(count, Wanted());
    if (taken == 0) {
        return m_state;
    }
    m_frame.insert(m_frame.end(), bytes, bytes + taken);
    if (m_size == 0 && m_frame.size() == kSizeBytes) {
        const uint32_t size = LittleEndian::Get32(m_frame.data());
        if (size < MsgHeader::kSize || size > MsgHeader::kMaxFrameSize) {
            m_state = State::BadSize;
            return m_state;
        }
        m_size = size;
        return m_state;
    }
    if (m_size != 0 && m_frame.size() == m_size) {
        m_state = State::Whole;
    }
    return m_state;
}

std::vector<uint8_t> FrameCollector::Take()
{
    if (m_state != State::Whole) {
        return {};
    }
    std::vector<uint8_t> frame;
    frame.swap(m_frame);
    m_size = 0;
    m_state = State::Incomplete;
    return frame;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
