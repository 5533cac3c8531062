#pragma once
// One channel opened by xrdp's channel library; the library stays loaded while
// a channel of it is open.

#include <memory>

#include "tray/IVirtualChannel.h"
#include "tray/XrdpApi.h"

namespace QLAGENTGUI {

class XrdpChannel : public IVirtualChannel {
public:
    // Takes over the open channel.
    XrdpChannel(std::shared_ptr<const XrdpApi> api, void* channel);
    ~XrdpChannel() override;
    XrdpChannel(const XrdpChannel&) = delete;
    XrdpChannel& operator=(const XrdpChannel&) = delete;

    // A write the library takes only in part counts as failed, since the
    // messages after it would no longer line up.
    bool Write(const char* data, std::size_t size, int* error) override;
    bool Read(char* buffer, std::size_t size, std::chrono::milliseconds wait, std::size_t* got, int* error) override;

private:
    std::shared_ptr<const XrdpApi> m_api;
    void* m_channel;
};

} // namespace QLAGENTGUI
