#pragma once

namespace QLCOMMON {

// The public root certificates built into the program, generated from Debian's
// ca-certificates by tools/gen-root-certificates.sh (the source file is checked in).
class RootCertificates {
public:
    // PEM text the gateway channel trusts: each certificate preceded by "#" comment
    // lines naming its operating CA, issuer, subject, label, serial and fingerprints.
    static const char* GatewayPem();

    // The TLS pre-check's trusted list: texts in a fixed order, ended by an empty text.
    // Each holds a "subject=" and an "issuer=" line (comments) and one PEM certificate;
    // every text after the first begins with a line break.
    static const char* const* TrustedList() noexcept;
};

} // namespace QLCOMMON
