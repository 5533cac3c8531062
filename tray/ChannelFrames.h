#pragma once
// The viewer's messages on the remote-session channel, gathered from the bytes
// as they come: each is a 4-byte little-endian length and that many bytes of
// text. A message may come in pieces, several may come in one read, and the
// bytes of a message not yet whole are kept for the next read. A length above
// the cap is refused, so a broken or hostile peer cannot make the tray hold
// more than one capped message.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QLAGENTGUI {

class ChannelFrames {
public:
    static constexpr std::size_t kHeadSize = 4;
    // Far above any answer the viewer gives (a few dozen bytes).
    static constexpr uint32_t kMaxText = 16384;

    enum class Next {
        None,    // no whole message yet
        Message, // one taken
        TooLong, // the next message's length is above the cap
    };

    void Append(const char* data, std::size_t size);
    // Takes the next whole message's text; *length is the length of its head
    // (also for TooLong, which leaves the bytes held).
    Next Take(std::string* text, uint32_t* length);
    // Whether Take would give more than None.
    bool Ready() const;
    // The bytes held that are not taken yet.
    std::size_t Held() const { return m_bytes.size(); }
    void Clear() { m_bytes.clear(); }

private:
    // The length in the head; only with a whole head held.
    uint32_t Head() const;

    std::string m_bytes;
};

} // namespace QLAGENTGUI
