#pragma once
// A real HTTP(S) server on 127.0.0.1 and a free port whose answers are
// scripted per path: status, headers, body, how the body is framed, a body
// shorter than it declares, a delay before answering, or a dropped
// connection. It records every request it receives. HTTPS uses the
// certificate chain and key it is given (for example from a TestCA).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace QLTEST {

class ScriptedHttpServer {
public:
    struct Answer {
        enum class Framing {
            Length,     // Content-Length (declaredLength, else the body's size)
            Chunked,    // Transfer-Encoding: chunked
            UntilClose, // no length at all: the body ends when the connection closes
        };

        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers{};
        std::string contentType = "application/json";
        std::string body{};
        Framing framing = Framing::Length;
        // With Length: a value above the body's size sends the body and then
        // closes the connection, short of what was declared.
        std::optional<size_t> declaredLength{};
        // The body is written in pieces of this size (0: all at once).
        size_t pieceSize = 0;
        // Waited before answering; cut short when the server stops.
        std::chrono::milliseconds delay{0};
        // Close the connection after reading the request, without any answer.
        bool drop = false;
    };

    struct Request {
        std::string method;
        std::string target; // path with query, as sent
        std::multimap<std::string, std::string> headers;
        std::string body{};

        // The first value of a header (names compared without regard to case).
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    // Plain HTTP.
    ScriptedHttpServer();
    // HTTPS with this certificate (followed by its intermediates) and key, in PEM.
    ScriptedHttpServer(const std::string& certificateChainPem, const std::string& keyPem);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // The answer for every request to path (without query); unscripted paths
    // get 404 with an empty body.
    void Script(const std::string& path, Answer answer);

    uint16_t Port() const { return m_port; }
    // "http[s]://localhost:<port>" followed by target: a name, which is what
    // the certificate pre-check matches certificates against.
    std::string Url(const std::string& target) const;
    std::vector<Request> Requests() const;

private:
    void Start();
    void Handle(const httplib::Request& request, httplib::Response& response);
    // false when the server stopped during the wait.
    bool Wait(std::chrono::milliseconds delay);
    void DropConnection(const httplib::Request& request) const;

    bool m_https;
    std::unique_ptr<httplib::Server> m_server;
    uint16_t m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_lock;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::map<std::string, std::shared_ptr<const Answer>> m_answers;
    std::vector<Request> m_requests;
};

} // namespace QLTEST
