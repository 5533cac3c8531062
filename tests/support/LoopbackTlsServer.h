#pragma once
// A TLS server on 127.0.0.1 and a free port that presents one certificate chain,
// completes the handshake with each client and then waits for the client to go.

#include <memory>
#include <string>

#include <openssl/ssl.h>

#include "tests/support/LoopbackTcpServer.h"

namespace QLTEST {

class LoopbackTlsServer {
public:
    // chainPem: the server certificate followed by its intermediates; keyPem: its key.
    LoopbackTlsServer(const std::string& chainPem, const std::string& keyPem);

    uint16_t Port() const { return m_server.Port(); }

private:
    struct ContextFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };

    void Serve(int fd);

    std::unique_ptr<SSL_CTX, ContextFree> m_context;
    LoopbackTcpServer m_server; // last: its threads use the members above
};

} // namespace QLTEST
