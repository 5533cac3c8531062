#include "tests/support/LoopbackTlsServer.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>

#include <openssl/pem.h>

namespace QLTEST {

namespace {

SSL_CTX* MakeContext(const std::string& chainPem, const std::string& keyPem)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    std::unique_ptr<BIO, decltype(&BIO_free)> chain(BIO_new_mem_buf(chainPem.data(), static_cast<int>(chainPem.size())),
                                                    &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> key(BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())),
                                                  &BIO_free);
    bool ok = context != nullptr && chain && key;
    X509* leaf = ok ? PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr) : nullptr;
    ok = leaf != nullptr && SSL_CTX_use_certificate(context, leaf) == 1;
    X509_free(leaf);
    // The context owns each extra certificate added.
    while (X509* extra = ok ? PEM_read_bio_X509(chain.get(), nullptr, nullptr, nullptr) : nullptr) {
        ok = SSL_CTX_add0_chain_cert(context, extra) == 1;
    }
    EVP_PKEY* privateKey = ok ? PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr) : nullptr;
    ok = privateKey != nullptr && SSL_CTX_use_PrivateKey(context, privateKey) == 1;
    EVP_PKEY_free(privateKey);
    if (!ok) {
        SSL_CTX_free(context);
        throw std::runtime_error("loopback TLS server: bad certificate or key");
    }
    return context;
}

} // namespace

LoopbackTlsServer::LoopbackTlsServer(const std::string& chainPem, const std::string& keyPem)
    : m_context(MakeContext(chainPem, keyPem)), m_server([this](int fd) { Serve(fd); })
{
}

void LoopbackTlsServer::Serve(int fd)
{
    // A client may close at any moment; OpenSSL's writes must not end the test
    // program. Blocked on this thread only, so a client-side SIGPIPE still shows.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(m_context.get()), &SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        const int accepted = SSL_accept(ssl.get());
        if (accepted == 1) {
            break;
        }
        const int reason = SSL_get_error(ssl.get(), accepted);
        if (reason == SSL_ERROR_WANT_WRITE) {
            pollfd entry{fd, POLLOUT, 0};
            poll(&entry, 1, 1000);
        } else if (reason != SSL_ERROR_WANT_READ || !m_server.WaitReadable(fd)) {
            return;
        }
    }
    // Hold the connection until the client closes it or the server stops.
    char buffer[4096];
    while (m_server.WaitReadable(fd) && SSL_read(ssl.get(), buffer, sizeof(buffer)) > 0) {
    }
}

} // namespace QLTEST
