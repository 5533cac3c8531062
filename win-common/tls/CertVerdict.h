#pragma once
// What the chain verification and the date check of one certificate pre-check
// found. Both start false for every check and are only ever set.

namespace QLCOMMON {

struct CertVerdict {
    bool trustError = false; // the chain does not end in a trusted root, or is broken
    bool dateError = false;  // a certificate of the chain is outside its validity period
};

} // namespace QLCOMMON
