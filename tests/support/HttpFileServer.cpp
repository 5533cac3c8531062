#include "support/HttpFileServer.h"

#include <httplib.h>

#include <stdexcept>

namespace QLTEST {

HttpFileServer::HttpFileServer(const std::filesystem::path& folder) : m_server(std::make_unique<httplib::Server>()) {
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0 || !m_server->set_mount_point("/", folder.string())) {
        throw std::runtime_error("cannot serve " + folder.string() + " on 127.0.0.1");
    }
    m_port = static_cast<uint16_t>(port);
    // The socket already listens: requests made before the loop runs wait in its queue.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

HttpFileServer::~HttpFileServer() {
    m_server->stop();
    m_thread.join();
}

std::string HttpFileServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

} // namespace QLTEST
