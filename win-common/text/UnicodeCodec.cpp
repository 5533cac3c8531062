#include "win-common/text/UnicodeCodec.h"

#include <cstdint>
#include <type_traits>

namespace QLCOMMON {
namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
char32_t CombineSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Walks a sequence of 16- or 32-bit units, pairing surrogates; anything that is not a
// Unicode scalar value comes out as U+FFFD.
template <class Unit, class Emit>
void DecodeUnits(const Unit* units, std::size_t count, Emit&& emit)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(units[i]));
        if (IsHighSurrogate(c) && i + 1 < count) {
            const char32_t next = static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(units[i + 1]));
            if (IsLowSurrogate(next)) {
                emit(CombineSurrogates(c, next));
                ++i;
                continue;
            }
        }
        const bool scalar = c <= 0x10FFFF && !IsHighSurrogate(c) && !IsLowSurrogate(c);
        emit(scalar ? c : Replacement);
    }
}

// UTF-8 decoding with the "maximal subpart" rule: a broken sequence yields one U+FFFD
// for the bytes that could still have started a valid character, and decoding resumes
// at the byte that broke it.
template <class Emit>
void DecodeUtf8(std::string_view text, Emit&& emit)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            emit(lead);
            ++i;
            continue;
        }
        int trail;
        char32_t c;
        unsigned char low = 0x80, high = 0xBF; // bounds of the first trailing byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            c = lead & 0x0F;
            if (lead == 0xE0) {
                low = 0xA0; // no overlong forms
            }
            if (lead == 0xED) {
                high = 0x9F; // no encoded surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            c = lead & 0x07;
            if (lead == 0xF0) {
                low = 0x90;
            }
            if (lead == 0xF4) {
                high = 0x8F; // nothing beyond U+10FFFF
            }
        } else {
            emit(Replacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < trail; ++k, ++j) {
            if (j >= size || bytes[j] < low || bytes[j] > high) {
                complete = false;
                break;
            }
            c = (c << 6) | (bytes[j] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        emit(complete ? c : Replacement);
        i = j;
    }
}

void EncodeUtf8(char32_t c, char* out, std::size_t& pos)
{
    if (c < 0x80) {
        out[pos++] = static_cast<char>(c);
    } else if (c < 0x800) {
        out[pos++] = static_cast<char>(0xC0 | (c >> 6));
        out[pos++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out[pos++] = static_cast<char>(0xE0 | (c >> 12));
        out[pos++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[pos++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out[pos++] = static_cast<char>(0xF0 | (c >> 18));
        out[pos++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[pos++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[pos++] = static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t Utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void PutUtf16LEUnit(char16_t unit, char* out, std::size_t& pos)
{
    out[pos++] = static_cast<char>(unit & 0xFF);
    out[pos++] = static_cast<char>(unit >> 8);
}

// Sizes the result exactly in a first pass, then fills it: no growth, no slack.
template <class Result, class Walk, class Measure, class Put>
Result Convert(Walk&& walk, Measure&& measure, Put&& put)
{
    std::size_t size = 0;
    walk([&](char32_t c) { size += measure(c); });
    Result out(size, typename Result::value_type{});
    std::size_t pos = 0;
    walk([&](char32_t c) { put(c, out.data(), pos); });
    return out;
}

} // namespace

std::string UnicodeCodec::ToUtf8(std::wstring_view text)
{
    return Convert<std::string>([&](auto&& emit) { DecodeUnits(text.data(), text.size(), emit); }, Utf8Length,
                                EncodeUtf8);
}

std::wstring UnicodeCodec::FromUtf8(std::string_view text)
{
    return Convert<std::wstring>(
        [&](auto&& emit) { DecodeUtf8(text, emit); }, [](char32_t) { return std::size_t{1}; },
        [](char32_t c, wchar_t* out, std::size_t& pos) { out[pos++] = static_cast<wchar_t>(c); });
}

std::string UnicodeCodec::ToUtf16LE(std::wstring_view text)
{
    return Convert<std::string>([&](auto&& emit) { DecodeUnits(text.data(), text.size(), emit); },
                                [](char32_t c) { return std::size_t{c < 0x10000 ? 2u : 4u}; },
                                [](char32_t c, char* out, std::size_t& pos) {
                                    if (c < 0x10000) {
                                        PutUtf16LEUnit(static_cast<char16_t>(c), out, pos);
                                        return;
                                    }
                                    c -= 0x10000;
                                    PutUtf16LEUnit(static_cast<char16_t>(0xD800 + (c >> 10)), out, pos);
                                    PutUtf16LEUnit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)), out, pos);
                                });
}

std::wstring UnicodeCodec::FromUtf16LE(std::string_view bytes)
{
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    }
    const bool oddByte = bytes.size() % 2 != 0;
    return Convert<std::wstring>(
        [&](auto&& emit) {
            DecodeUnits(units.data(), units.size(), emit);
            if (oddByte) {
                emit(Replacement);
            }
        },
        [](char32_t) { return std::size_t{1}; },
        [](char32_t c, wchar_t* out, std::size_t& pos) { out[pos++] = static_cast<wchar_t>(c); });
}

} // namespace QLCOMMON
