#pragma once
// Whether a downloaded installer is signed by the product's code-signing
// certificate: its detached signature lies beside it, under its name followed
// by ".p7s" (see DetachedSignature for what is checked).

#include <cstdint>
#include <string>

namespace QLCOMMON {

// S_OK when the signature of file_name holds and its signer's SHA-256 is
// finger_print; a failure HRESULT otherwise (a missing installer gives the
// HRESULT of ERROR_FILE_NOT_FOUND, a missing signature TRUST_E_NOSIGNATURE).
// Throws std::invalid_argument for an empty name, a null or an empty print.
int32_t VerifyFileSigner(const std::wstring& file_name, const uint8_t* finger_print, uint32_t finger_print_size);

} // namespace QLCOMMON
