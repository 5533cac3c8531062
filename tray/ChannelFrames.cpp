#include "tray/ChannelFrames.h"

namespace QLAGENTGUI {

void ChannelFrames::Append(const char* data, std::size_t size)
{
    m_bytes.append(data, size);
}

uint32_t ChannelFrames::Head() const
{
    uint32_t head = 0;
    for (std::size_t i = kHeadSize; i-- > 0;) {
        head = (head << 8U) | static_cast<unsigned char>(m_bytes[i]);
    }
    return head;
}

bool ChannelFrames::Ready() const
{
    return m_bytes.size() >= kHeadSize && (Head() > kMaxText || m_bytes.size() - kHeadSize >= Head());
}

ChannelFrames::Next ChannelFrames::Take(std::string* text, uint32_t* length)
{
    if (!Ready()) {
        return Next::None;
    }
    const uint32_t head = Head();
    *length = head;
    if (head > kMaxText) {
        return Next::TooLong;
    }
    text->assign(m_bytes, kHeadSize, head);
    m_bytes.erase(0, kHeadSize + head);
    return Next::Message;
}

} // namespace QLAGENTGUI
