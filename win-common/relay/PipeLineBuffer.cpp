#include "win-common/relay/PipeLineBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace QLCOMMON {

bool PipeLineBuffer::Init(uint32_t size)
{
    std::lock_guard guard(m_lock);
    m_data.reset();
    m_capacity = 0;
    m_length = 0;
    if (size == 0) {
        return false;
    }
    // Zeroed by the allocator: a block mapped for it is zero already and its
    // pages become resident only as the relay fills them.
    m_data.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
    if (!m_data) {
        throw std::bad_alloc();
    }
    m_capacity = size;
    return true;
}

uint32_t PipeLineBuffer::Capacity()
{
    std::lock_guard guard(m_lock);
    return m_capacity;
}

PipeLineBuffer::AppendResult PipeLineBuffer::Append(const uint8_t* data, uint32_t size, const std::atomic<bool>& stop)
{
    return AppendFilled(
        size,
        [&](uint8_t* destination) {
            std::memcpy(destination, data, size);
            return true;
        },
        stop);
}

PipeLineBuffer::AppendResult PipeLineBuffer::AppendFilled(uint32_t size, const Filler& fill,
                                                          const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_lock);
    if (size > m_capacity) {
        return kDoesNotFit;
    }
    m_roomReady.wait(lock, [&] { return stop.load() || m_capacity - m_length >= size; });
    if (stop.load()) {
        return kStopped;
    }
    if (!fill(m_data.get() + m_length)) {
        return kNotFilled;
    }
    m_length += size;
    // Woken after the lock is given up, so that the drain does not wake into it.
    lock.unlock();
    m_dataReady.notify_all();
    return kAppended;
}

PipeLineBuffer::Block PipeLineBuffer::NewBlock()
{
    Block block(static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(Capacity(), 1))));
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

uint32_t PipeLineBuffer::Drain(Block& block, const std::atomic<bool>& stop)
{
    std::unique_lock lock(m_lock);
    m_dataReady.wait(lock, [&] { return stop.load() || m_length != 0; });
    if (stop.load()) {
        return 0;
    }
    const uint32_t count = m_length;
    m_data.swap(block);
    m_length = 0;
    lock.unlock();
    m_roomReady.notify_all();
    return count;
}

void PipeLineBuffer::FreeBlock::operator()(uint8_t* block) const
{
    std::free(block);
}

void PipeLineBuffer::Wake()
{
    std::lock_guard guard(m_lock);
    m_dataReady.notify_all();
    m_roomReady.notify_all();
}

} // namespace QLCOMMON
