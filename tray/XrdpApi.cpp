#include "tray/XrdpApi.h"

#include <dlfcn.h>

namespace QLAGENTGUI {

namespace {

// dlsym gives a data pointer; the library's functions have the prototypes above.
template <class Function>
bool Find(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

std::string LoaderReason()
{
    const char* reason = dlerror();
    return reason == nullptr ? std::string("unknown") : std::string(reason);
}

} // namespace

std::shared_ptr<const XrdpApi> XrdpApi::Load(const std::vector<std::string>& paths, std::string* reason)
{
    reason->clear();
    for (const std::string& path : paths) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            *reason += (reason->empty() ? "" : "; ") + LoaderReason();
            continue;
        }
        std::shared_ptr<XrdpApi> api(new XrdpApi(library));
        if (Find(library, "WTSVirtualChannelOpen", &api->open) &&
            Find(library, "WTSVirtualChannelWrite", &api->write) &&
            Find(library, "WTSVirtualChannelRead", &api->read) &&
            Find(library, "WTSVirtualChannelClose", &api->close)) {
            return api;
        }
        *reason += (reason->empty() ? "" : "; ") + LoaderReason();
    }
    return nullptr;
}

XrdpApi::~XrdpApi()
{
    dlclose(m_library);
}

} // namespace QLAGENTGUI
