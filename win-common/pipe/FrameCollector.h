#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace QLCOMMON::SVC_UI_PRTCL {

// Gathers the frames of one connection from its bytes as they come, so that a
// server never blocks on a peer that has sent part of a frame: the bytes are
// taken as far as they go, and only a whole frame is handed on. The size at the
// head of a frame is checked as soon as its 4 bytes are there, before anything is
// kept for the rest.
class FrameCollector {
public:
    enum class State {
        Incomplete, // more bytes are wanted
        Whole,      // a whole frame waits to be taken
        BadSize,    // the frame's size is below 16 or above 1048576 bytes: the
                    // frames that follow cannot be found
    };

    State Current() const { return m_state; }

    // How many bytes the frame being gathered still lacks (4 while its size is not
    // known yet); 0 unless Incomplete. Reading no more than this leaves the next
    // frame's bytes where they are.
    uint32_t Wanted() const;

    // Takes at most Wanted() of the bytes (the size first, then the rest of the
    // frame); returns the state after them.
    State Append(const uint8_t* bytes, std::size_t count);

    // The whole frame; the collector then starts on the next one. Empty unless Whole.
    std::vector<uint8_t> Take();

private:
    std::vector<uint8_t> m_frame;
    uint32_t m_size = 0; // 0 while not known
    State m_state = State::Incomplete;
};

} // namespace QLCOMMON::SVC_UI_PRTCL
