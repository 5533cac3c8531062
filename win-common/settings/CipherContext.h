#pragma once
// An OpenSSL cipher context freed on every path out of the code that uses it.

#include <memory>

#include <openssl/evp.h>

namespace QLCOMMON {

class CipherContext {
public:
    CipherContext() : m_context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free) {}

    // Null when the context could not be made.
    EVP_CIPHER_CTX* get() const { return m_context.get(); }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> m_context;
};

} // namespace QLCOMMON
