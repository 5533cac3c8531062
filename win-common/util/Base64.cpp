#include "win-common/util/Base64.h"

#include <climits>
#include <functional>

#include <openssl/evp.h>

#include "win-common/log/Logger.h"

namespace QLCOMMON {

namespace {

// Value of a Base64 character, or -1.
int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Padding at the end of the text: one or two "=", and none before them.
size_t StrictPadding(const std::string& text)
{
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') {
        ++pad;
    }
    for (size_t i = 0; i < text.size() - pad; ++i) {
        if (Sextet(text[i]) < 0) {
            return std::string::npos;
        }
    }
    return pad;
}

std::string Guarded(const char* function, const std::function<std::string()>& run)
{
    try {
        return run();
    } catch (const std::exception& e) {
        Logger::WriteRecord(LOG_WARNING, LogRecord(e.what()).AddFunction(function));
        return {};
    }
}

std::string EncodeBlock(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX / 4 * 3)) {
        return {};
    }
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        static_cast<const unsigned char*>(data), static_cast<int>(size));
    if (written < 0) {
        return {};
    }
    text.resize(static_cast<size_t>(written));
    return text;
}

std::string DecodeBlock(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT_MAX)) {
        return {};
    }
    const size_t pad = StrictPadding(text);
    if (pad == std::string::npos) {
        return {};
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (decoded < 0) {
        return {};
    }
    // EVP_DecodeBlock counts the padding as zero bytes.
    bytes.resize(static_cast<size_t>(decoded) - pad);
    return bytes;
}

} // namespace

std::string Base64::Encode(const void* data, size_t size)
{
    return Guarded("QLCOMMON::Base64::Encode", [&] { return EncodeBlock(data, size); });
}

std::string Base64::Decode(const std::string& text)
{
    return Guarded("QLCOMMON::Base64::Decode", [&] { return DecodeBlock(text); });
}

std::vector<uint8_t> Base64::DecodeBytes(const std::string& text)
{
    const size_t length = text.size();
    if (length % 4 != 0) {
        return {};
    }
    size_t size = length / 4 * 3;
    for (size_t i = length; i > 1 && text[i - 1] == '='; --i) {
        if (size == 0) {
            break;
        }
        --size;
    }
    if (size == 0) {
        return {};
    }
    std::vector<uint8_t> bytes(size, 0);
    size_t out = 0;
    auto put = [&](int value) {
        if (out < size) {
            bytes[out] = static_cast<uint8_t>(value);
        }
        ++out;
    };
    for (size_t i = 0; i < length; i += 4) {
        const int a = Sextet(text[i]);
        const int b = Sextet(text[i + 1]);
        if (a < 0 || b < 0) {
            return {};
        }
        put((a << 2) | (b >> 4));
        if (text[i + 2] == '=') {
            break;
        }
        const int c = Sextet(text[i + 2]);
        if (c < 0) {
            return {};
        }
        put(((b & 0x0F) << 4) | (c >> 2));
        if (text[i + 3] == '=') {
            break;
        }
        const int d = Sextet(text[i + 3]);
        if (d < 0) {
            return {};
        }
        put(((c & 0x03) << 6) | d);
    }
    return bytes;
}

} // namespace QLCOMMON
