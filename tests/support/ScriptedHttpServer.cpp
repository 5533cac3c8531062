#include "tests/support/ScriptedHttpServer.h"

#include <httplib.h>

#include <dirent.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace QLTEST {

namespace {

// The server's certificate, its intermediates and its key into its TLS context.
bool LoadIdentity(SSL_CTX& context, const std::string& chainPem, const std::string& keyPem)
{
    BIO* chain = BIO_new_mem_buf(chainPem.data(), static_cast<int>(chainPem.size()));
    X509* leaf = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr);
    bool ok = leaf != nullptr && SSL_CTX_use_certificate(&context, leaf) == 1;
    X509_free(leaf);
    while (ok) {
        X509* intermediate = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr);
        if (intermediate == nullptr) {
            break;
        }
        ok = SSL_CTX_add0_chain_cert(&context, intermediate) == 1;
        if (!ok) {
            X509_free(intermediate);
        }
    }
    BIO_free(chain);
    ERR_clear_error(); // the end of the chain text reads as an error
    BIO* keyText = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyText, nullptr, nullptr, nullptr);
    ok = ok && key != nullptr && SSL_CTX_use_PrivateKey(&context, key) == 1;
    EVP_PKEY_free(key);
    BIO_free(keyText);
    return ok;
}

int PortOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

// The server's descriptor of the connection from the client's port.
int FindConnection(uint16_t serverPort, int clientPort)
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int found = -1;
    while (dirent* entry = readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof(local);
        socklen_t peerLength = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && PortOf(local) == serverPort &&
            PortOf(peer) == clientPort) {
            found = fd;
            break;
        }
    }
    closedir(folder);
    return found;
}

bool WritePiece(const std::string& body, size_t offset, size_t limit, size_t piece, httplib::DataSink& sink)
{
    const size_t count = std::min({piece, limit, body.size() - offset});
    return sink.write(body.data() + offset, count);
}

} // namespace

std::string ScriptedHttpServer::Request::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return {};
}

bool ScriptedHttpServer::Request::HasHeader(const std::string& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return strcasecmp(header.first.c_str(), name.c_str()) == 0; });
}

ScriptedHttpServer::ScriptedHttpServer() : m_https(false), m_server(std::make_unique<httplib::Server>())
{
    Start();
}

ScriptedHttpServer::ScriptedHttpServer(const std::string& certificateChainPem, const std::string& keyPem)
    : m_https(true), m_server(std::make_unique<httplib::SSLServer>(
                         [&](SSL_CTX& context) { return LoadIdentity(context, certificateChainPem, keyPem); }))
{
    Start();
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    m_thread.join();
}

void ScriptedHttpServer::Start()
{
    // A dropped connection makes the server's own write fail: that must not
    // end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_server->is_valid()) {
        throw std::runtime_error("the scripted HTTP server cannot be set up");
    }
    m_server->set_keep_alive_timeout(1);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::runtime_error("the scripted HTTP server cannot listen on 127.0.0.1");
    }
    m_port = static_cast<uint16_t>(port);
    // The socket listens already: requests made before the loop runs wait in its queue.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the loop runs would be missed and leave it in accept for
    // good: the server counts as started only once the loop runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ScriptedHttpServer::Script(const std::string& path, Answer answer)
{
    std::lock_guard guard(m_lock);
    m_answers[path] = std::make_shared<const Answer>(std::move(answer));
}

std::string ScriptedHttpServer::Url(const std::string& target) const
{
    return std::string(m_https ? "https" : "http") + "://localhost:" + std::to_string(m_port) + target;
}

std::vector<ScriptedHttpServer::Request> ScriptedHttpServer::Requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

bool ScriptedHttpServer::Wait(std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_lock);
    return !m_stopped.wait_for(lock, delay, [this] { return m_stopping; });
}

void ScriptedHttpServer::DropConnection(const httplib::Request& request) const
{
    const int fd = FindConnection(m_port, request.remote_port);
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
    }
}

void ScriptedHttpServer::Handle(const httplib::Request& request, httplib::Response& response)
{
    std::shared_ptr<const Answer> answer;
    {
        std::lock_guard guard(m_lock);
        m_requests.push_back(
            Request{request.method, request.target, {request.headers.begin(), request.headers.end()}, request.body});
        const auto found = m_answers.find(request.path);
        if (found != m_answers.end()) {
            answer = found->second;
        }
    }
    if (!answer) {
        response.status = 404;
        return;
    }
    if ((answer->delay.count() > 0 && !Wait(answer->delay)) || answer->drop) {
        DropConnection(request);
        return;
    }
    response.status = answer->status;
    for (const auto& [name, value] : answer->headers) {
        response.set_header(name, value);
    }
    const std::string& body = answer->body;
    const size_t piece = answer->pieceSize > 0 ? answer->pieceSize : std::max<size_t>(body.size(), 1);
    auto untilEnd = [answer, piece](size_t offset, httplib::DataSink& sink) {
        if (offset >= answer->body.size()) {
            sink.done();
            return true;
        }
        return WritePiece(answer->body, offset, answer->body.size(), piece, sink);
    };
    switch (answer->framing) {
    case Answer::Framing::Length: {
        const size_t declared = answer->declaredLength.value_or(body.size());
        if (declared == body.size() && answer->pieceSize == 0) {
            response.set_content(body, answer->contentType);
            break;
        }
        // Past the end of a short body the provider gives up, and the server
        // closes the connection short of the declared length.
        response.set_content_provider(
            declared, answer->contentType, [answer, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                return offset < answer->body.size() && WritePiece(answer->body, offset, length, piece, sink);
            });
        break;
    }
    case Answer::Framing::Chunked:
        response.set_chunked_content_provider(answer->contentType, untilEnd);
        break;
    case Answer::Framing::UntilClose:
        response.set_content_provider(answer->contentType, untilEnd);
        break;
    }
}

} // namespace QLTEST
