#include "tray/XrdpChannel.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace QLAGENTGUI {

namespace {
constexpr std::size_t kMaxChunk = std::numeric_limits<unsigned int>::max();
}

XrdpChannel::XrdpChannel(std::shared_ptr<const XrdpApi> api, void* channel) : m_api(std::move(api)), m_channel(channel)
{
}

XrdpChannel::~XrdpChannel()
{
    m_api->close(m_channel);
}

bool XrdpChannel::Write(const char* data, std::size_t size, int* error)
{
    if (size > kMaxChunk) {
        *error = EMSGSIZE;
        return false;
    }
    unsigned int written = 0;
    errno = 0;
    if (m_api->write(m_channel, data, static_cast<unsigned int>(size), &written) == 0) {
        *error = errno;
        return false;
    }
    if (written != size) {
        *error = EAGAIN;
        return false;
    }
    return true;
}

bool XrdpChannel::Read(char* buffer, std::size_t size, std::chrono::milliseconds wait, std::size_t* got, int* error)
{
    const auto waitMs = static_cast<unsigned int>(
        std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, std::numeric_limits<int>::max()));
    unsigned int read = 0;
    errno = 0;
    if (m_api->read(m_channel, waitMs, buffer, static_cast<unsigned int>(std::min(size, kMaxChunk)), &read) == 0) {
        *error = errno;
        return false;
    }
    *got = std::min<std::size_t>(read, size);
    return true;
}

} // namespace QLAGENTGUI
