#include "tray/XrdpChannelLibrary.h"

#include <cerrno>

#include "tray/XrdpChannel.h"
#include "win-common/log/LogRecord.h"
#include "win-common/log/Logger.h"

namespace QLAGENTGUI {

namespace {
constexpr char kLibrary[] = "libxrdpapi.so.0";
}

std::vector<std::string> XrdpChannelLibrary::DefaultPaths()
{
    return {kLibrary, std::string(QL_XRDP_LIBRARY_DIR) + "/" + kLibrary};
}

XrdpChannelLibrary::XrdpChannelLibrary(std::vector<std::string> paths) : m_paths(std::move(paths))
{
}

std::unique_ptr<IVirtualChannel> XrdpChannelLibrary::Open(const std::string& name, int* error)
{
    if (!m_api && m_missing) {
        // Tried once: the library does not come during a session.
        *error = ENOENT;
        return nullptr;
    }
    if (!m_api) {
        std::string reason;
        m_api = XrdpApi::Load(m_paths, &reason);
        if (!m_api) {
            m_missing = true;
            QLCOMMON::Logger::WriteDebug(
                QLCOMMON::LOG_DEBUG,
                QLCOMMON::LogRecord("xrdp's channel library could not be loaded.").Add("reason", reason));
            *error = ENOENT;
            return nullptr;
        }
    }
    errno = 0;
    void* channel = m_api->open(XrdpApi::kCurrentServer, XrdpApi::kCurrentSession, name.c_str());
    if (channel == nullptr) {
        *error = errno;
        return nullptr;
    }
    return std::make_unique<XrdpChannel>(m_api, channel);
}

} // namespace QLAGENTGUI
