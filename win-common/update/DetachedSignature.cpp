#include "win-common/update/DetachedSignature.h"

#include <array>
#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "win-common/error/WinErrors.h"

namespace QLCOMMON {

namespace {

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

int32_t Check(BIO* content, const std::string& der, const uint8_t* pin, size_t pinSize)
{
    if (der.empty() || der.size() > DetachedSignature::kMaxBytes) {
        return TRUST_E_NOSIGNATURE;
    }
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())));
    // Bytes after the structure would be something we did not check.
    if (!cms || cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size() ||
        OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed || CMS_is_detached(cms.get()) != 1) {
        return TRUST_E_NOSIGNATURE;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (signers == nullptr || sk_CMS_SignerInfo_num(signers) != 1) {
        return TRUST_E_FAIL;
    }
    // Matches the signer to a certificate the signature carries.
    X509* signer = nullptr;
    if (CMS_set1_signers_certs(cms.get(), nullptr, 0) < 0) {
        return TRUST_E_NO_SIGNER_CERT;
    }
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, &signer, nullptr, nullptr);
    if (signer == nullptr) {
        return TRUST_E_NO_SIGNER_CERT;
    }
    if (CMS_verify(cms.get(), nullptr, nullptr, content, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
        return TRUST_E_BAD_DIGEST;
    }
    // Without the extension every usage would count as allowed.
    if ((X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) == 0 ||
        (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0) {
        return CERT_E_WRONG_USAGE;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestSize = 0;
    if (X509_digest(signer, EVP_sha256(), digest.data(), &digestSize) != 1) {
        return TRUST_E_FAIL;
    }
    const bool same = digestSize == pinSize && CRYPTO_memcmp(digest.data(), pin, pinSize) == 0;
    OPENSSL_cleanse(digest.data(), digest.size());
    return same ? S_OK : E_INVALIDARG;
}

} // namespace

int32_t DetachedSignature::Verify(BIO* content, const std::string& der, const uint8_t* pin, size_t pinSize)
{
    const int32_t result = Check(content, der, pin, pinSize);
    // What OpenSSL noted about a refused signature must not reach the next
    // user of this thread's error queue.
    ERR_clear_error();
    return result;
}

} // namespace QLCOMMON
