#pragma once
// One direction's byte queue of the relay: one thread appends what it
// received, one thread takes everything waiting and sends it on. The bytes sit
// at the start of the block; a drain takes them all by exchanging blocks with
// the sending thread, so that no byte is copied on the way out.
//
// Both sides block on the buffer's own conditions instead of polling: the
// drain until bytes arrive, the append until there is room. Either wait ends
// as soon as the stop flag that the caller passes is set and Wake is called.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace QLCOMMON {

class PipeLineBuffer {
public:
    enum AppendResult : int32_t { kAppended = 0, kDoesNotFit = -1, kNotFilled = -2, kStopped = 1 };

    // Writes exactly the bytes it was asked for at the address it is given;
    // false when it has none to give, and then what it wrote does not count.
    using Filler = std::function<bool(uint8_t* destination)>;

    struct FreeBlock {
        void operator()(uint8_t* block) const;
    };
    using Block = std::unique_ptr<uint8_t, FreeBlock>;

    PipeLineBuffer() = default;
    PipeLineBuffer(const PipeLineBuffer&) = delete;
    PipeLineBuffer& operator=(const PipeLineBuffer&) = delete;

    // Drops any old block and allocates size zeroed bytes; false for size 0.
    // An allocation failure throws std::bad_alloc.
    bool Init(uint32_t size);
    uint32_t Capacity();

    // Waits until size bytes fit behind those waiting, then copies them in.
    // kDoesNotFit at once for more bytes than the whole block holds.
    AppendResult Append(const uint8_t* data, uint32_t size, const std::atomic<bool>& stop);
    // As Append, but fill writes the size bytes straight into the buffer, under
    // its lock: a sender that holds its bytes elsewhere saves a copy. fill is
    // not called unless they fit; kNotFilled when it answers false.
    AppendResult AppendFilled(uint32_t size, const Filler& fill, const std::atomic<bool>& stop);

    // A block of Capacity bytes for the sending thread to drain with. An
    // allocation failure throws std::bad_alloc.
    Block NewBlock();

    // Waits for bytes, then exchanges block, which came from NewBlock, with
    // the buffer's own: block then holds every waiting byte at its start and
    // the buffer fills the block it was given. The count; 0 once stop is set.
    uint32_t Drain(Block& block, const std::atomic<bool>& stop);

    // Wakes both sides so that they see the stop flag.
    void Wake();

private:
    std::mutex m_lock;
    std::condition_variable m_dataReady;
    std::condition_variable m_roomReady;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    Block m_data;
};

} // namespace QLCOMMON
