#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QLCOMMON {

class Base64 {
public:
    // Empty for a null pointer, a size of 0 or a failure.
    static std::string Encode(const void* data, size_t size);

    // The decoded bytes; empty for an empty text or one that is not strict
    // Base64 (length a multiple of 4, padding only at the end).
    static std::string Decode(const std::string& text);

    // The decoder of the legacy settings data. Its output size is fixed by the
    // text's length and trailing padding alone; decoding stops at the first
    // group that holds "=", leaving the bytes no group produced at zero, so
    // data written by the old format reads back exactly as it always did.
    static std::vector<uint8_t> DecodeBytes(const std::string& text);
};

} // namespace QLCOMMON
