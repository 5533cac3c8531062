#include "tests/support/HttpFileServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace QLTEST {

HttpFileServer::HttpFileServer(const std::filesystem::path& folder) : m_server(std::make_unique<httplib::Server>())
{
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0 || !m_server->set_mount_point("/", folder.string())) {
        throw std::runtime_error("cannot serve " + folder.string() + " on 127.0.0.1");
    }
    m_port = static_cast<uint16_t>(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the loop runs would be missed, and the loop would never end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            m_server->stop();
            m_thread.join();
            throw std::runtime_error("the loopback HTTP server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpFileServer::~HttpFileServer()
{
    m_server->stop();
    m_thread.join();
}

std::string HttpFileServer::Url(const std::string& name) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

} // namespace QLTEST
