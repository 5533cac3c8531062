#pragma once
// A plain HTTP server on 127.0.0.1 and a free port that serves the files of a
// folder (for example proxy auto-configuration scripts written by a test).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace QLTEST {

class HttpFileServer {
public:
    explicit HttpFileServer(const std::filesystem::path& folder);
    ~HttpFileServer();
    HttpFileServer(const HttpFileServer&) = delete;
    HttpFileServer& operator=(const HttpFileServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>/<name>"
    std::string Url(const std::string& name) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace QLTEST
