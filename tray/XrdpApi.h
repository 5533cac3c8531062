#pragma once
// The functions of xrdp's virtual channel library (libxrdpapi.so.0) that the
// tray calls, loaded at run time, so the program starts and runs without
// xrdp. The prototypes are our own, written from the functions the library
// exports; a success is a non-zero result.

#include <memory>
#include <string>
#include <vector>

namespace QLAGENTGUI {

class XrdpApi {
public:
    // The current server and session of the channel functions.
    static constexpr void* kCurrentServer = nullptr;
    static constexpr unsigned int kCurrentSession = 0xFFFFFFFFU;

    using OpenFunction = void* (*)(void* server, unsigned int session, const char* name);
    using WriteFunction = int (*)(void* channel, const char* data, unsigned int size, unsigned int* written);
    using ReadFunction = int (*)(void* channel, unsigned int waitMs, char* buffer, unsigned int size,
                                 unsigned int* got);
    using CloseFunction = int (*)(void* channel);

    // The first of the paths that loads with all four functions; none, with
    // the loader's reason in *reason, when none does.
    static std::shared_ptr<const XrdpApi> Load(const std::vector<std::string>& paths, std::string* reason);
    ~XrdpApi();
    XrdpApi(const XrdpApi&) = delete;
    XrdpApi& operator=(const XrdpApi&) = delete;

    OpenFunction open = nullptr;
    WriteFunction write = nullptr;
    ReadFunction read = nullptr;
    CloseFunction close = nullptr;

private:
    explicit XrdpApi(void* library) : m_library(library) {}

    void* m_library;
};

} // namespace QLAGENTGUI
