#pragma once
// The signer check of a downloaded installer: a detached CMS SignedData (DER)
// over every byte of the file, made by the one certificate the agent trusts
// for its installers. The signature must carry exactly one signer and that
// signer's certificate; the certificate must name codeSigning in its extended
// key usage and its DER must have the pinned SHA-256. No chain, validity date
// or revocation is looked at: the pin is the trust.

#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/types.h>

namespace QLCOMMON {

class DetachedSignature {
public:
    // The largest signature taken; a bigger one is no signature of ours.
    static constexpr size_t kMaxBytes = size_t{256} * 1024;

    // content: the signed bytes, read to their end. der: the signature as it
    // came. pin, pinSize: the expected SHA-256 of the signer's certificate.
    // S_OK when all holds; otherwise TRUST_E_NOSIGNATURE (not a detached DER
    // SignedData), TRUST_E_FAIL (not exactly one signer), TRUST_E_NO_SIGNER_CERT,
    // TRUST_E_BAD_DIGEST (the signature or digest does not hold for content),
    // CERT_E_WRONG_USAGE (no codeSigning) or E_INVALIDARG (another signer).
    static int32_t Verify(BIO* content, const std::string& der, const uint8_t* pin, size_t pinSize);
};

} // namespace QLCOMMON
