#include "win-common/text/WinFormat.h"

#include "win-common/text/StringUtils.h"

#include <algorithm>

namespace QLCOMMON {

namespace {

struct Conversion {
    bool left = false;
    bool prefix = false;
    bool zero = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    enum class Size { Default, Short, Long, Wide64 } size = Size::Default;
    wchar_t type = 0;
};

// Reads a run of decimal digits; a width beyond any sensible line is capped so that
// a hostile template cannot ask for an unbounded allocation.
size_t ReadNumber(std::wstring_view templ, size_t& pos)
{
    constexpr size_t cap = 4096;
    size_t value = 0;
    while (pos < templ.size() && templ[pos] >= L'0' && templ[pos] <= L'9') {
        value = std::min(cap, value * 10 + static_cast<size_t>(templ[pos] - L'0'));
        ++pos;
    }
    return value;
}

// Parses the conversion after a "%"; pos ends on the type character (or the end).
Conversion ParseConversion(std::wstring_view templ, size_t& pos)
{
    Conversion conv;
    for (; pos < templ.size(); ++pos) {
        if (templ[pos] == L'-') {
            conv.left = true;
        } else if (templ[pos] == L'#') {
            conv.prefix = true;
        } else if (templ[pos] == L'0') {
            conv.zero = true;
        } else {
            break;
        }
    }
    conv.width = ReadNumber(templ, pos);
    if (pos < templ.size() && templ[pos] == L'.') {
        ++pos;
        conv.hasPrecision = true;
        conv.precision = ReadNumber(templ, pos);
    }
    if (templ.substr(pos, 3) == L"I64") {
        conv.size = Conversion::Size::Wide64;
        pos += 3;
    } else if (pos < templ.size() && templ[pos] == L'l') {
        conv.size = Conversion::Size::Long;
        ++pos;
    } else if (pos < templ.size() && templ[pos] == L'h') {
        conv.size = Conversion::Size::Short;
        ++pos;
    }
    if (pos < templ.size()) {
        conv.type = templ[pos];
    }
    return conv;
}

void Pad(std::wstring& out, const Conversion& conv, std::wstring_view body)
{
    const size_t fill = conv.width > body.size() ? conv.width - body.size() : 0;
    if (conv.left) {
        out.append(body).append(fill, L' ');
    } else {
        out.append(fill, L' ').append(body);
    }
}

// An integer conversion: the argument's bits cut to the conversion's size (32 bits
// unless "I64", 16 with "h"), as a Windows varargs read of that size would take them.
void AppendInteger(std::wstring& out, const Conversion& conv, const WinFormat::Arg& arg)
{
    const bool isSigned = conv.type == L'd' || conv.type == L'i';
    const unsigned base = (conv.type == L'x' || conv.type == L'X') ? 16 : 10;
    const wchar_t* digitSet = conv.type == L'X' ? L"0123456789ABCDEF" : L"0123456789abcdef";

    uint64_t bits = arg.bits();
    bool negative = false;
    if (conv.size == Conversion::Size::Short) {
        bits = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(bits)))
                        : static_cast<uint16_t>(bits);
    } else if (conv.size != Conversion::Size::Wide64) {
        bits = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits)))
                        : static_cast<uint32_t>(bits);
    }
    uint64_t magnitude = bits;
    if (isSigned && static_cast<int64_t>(bits) < 0) {
        negative = true;
        magnitude = ~bits + 1; // also right for the most negative value
    }

    std::wstring digits;
    do {
        digits.insert(digits.begin(), digitSet[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (conv.hasPrecision && digits.size() < conv.precision) {
        digits.insert(0, conv.precision - digits.size(), L'0');
    }

    std::wstring sign;
    if (negative) {
        sign = L"-";
    } else if (conv.prefix && base == 16 && bits != 0) {
        sign = conv.type == L'X' ? L"0X" : L"0x";
    }
    if (conv.zero && !conv.left && !conv.hasPrecision && conv.width > sign.size() + digits.size()) {
        digits.insert(0, conv.width - sign.size() - digits.size(), L'0');
    }
    Pad(out, conv, sign + digits);
}

void AppendPointer(std::wstring& out, const Conversion& conv, uint64_t bits)
{
    constexpr size_t hexDigits = sizeof(void*) * 2;
    std::wstring digits(hexDigits, L'0');
    for (size_t i = hexDigits; i-- > 0; bits >>= 4) {
        digits[i] = L"0123456789ABCDEF"[bits & 0xF];
    }
    Pad(out, conv, digits);
}

void AppendText(std::wstring& out, const Conversion& conv, std::wstring_view text)
{
    if (conv.hasPrecision && text.size() > conv.precision) {
        text = text.substr(0, conv.precision);
    }
    Pad(out, conv, text);
}

bool IsNumber(const WinFormat::Arg& arg)
{
    using Kind = WinFormat::Arg::Kind;
    return arg.kind() == Kind::Signed || arg.kind() == Kind::Unsigned || arg.kind() == Kind::Pointer;
}

// "%s" and "%c" are wide in a wide template; "%S" and "%C" (or an "h" size) narrow.
// The kind of the argument decides how it is read, so a narrow text given to "%s"
// still shows as text rather than as garbage.
void AppendConversion(std::wstring& out, const Conversion& conv, const WinFormat::Arg* arg)
{
    using Kind = WinFormat::Arg::Kind;
    if (arg == nullptr) {
        return;
    }
    switch (conv.type) {
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
        if (IsNumber(*arg)) {
            AppendInteger(out, conv, *arg);
        }
        break;
    case L'p':
        if (IsNumber(*arg)) {
            AppendPointer(out, conv, arg->bits());
        }
        break;
    case L's':
    case L'S':
        if (arg->kind() == Kind::Wide) {
            AppendText(out, conv, arg->wide());
        } else if (arg->kind() == Kind::Narrow) {
            AppendText(out, conv, StringUtils::StringToWstring(std::string(arg->narrow())));
        }
        break;
    case L'c':
    case L'C':
        if (IsNumber(*arg)) {
            const bool narrow = conv.type == L'C' || conv.size == Conversion::Size::Short;
            const uint64_t code = arg->bits();
            const std::wstring ch = narrow ? StringUtils::StringToWstring(std::string(1, static_cast<char>(code)))
                                           : std::wstring(1, static_cast<wchar_t>(code));
            Pad(out, conv, ch);
        }
        break;
    default:
        break;
    }
}

bool TakesArgument(wchar_t type)
{
    return std::wstring_view(L"cCdiuxXpsS").find(type) != std::wstring_view::npos;
}

} // namespace

std::wstring WinFormat::FormatList(std::wstring_view templ, std::span<const Arg> args)
{
    std::wstring out;
    out.reserve(templ.size());
    size_t next = 0;
    for (size_t pos = 0; pos < templ.size(); ++pos) {
        if (templ[pos] != L'%') {
            out.push_back(templ[pos]);
            continue;
        }
        ++pos;
        const Conversion conv = ParseConversion(templ, pos);
        if (conv.type == 0) {
            break; // a template that ends inside a conversion
        }
        if (!TakesArgument(conv.type)) {
            out.push_back(conv.type);
            continue;
        }
        AppendConversion(out, conv, next < args.size() ? &args[next] : nullptr);
        ++next;
    }
    return out;
}

} // namespace QLCOMMON
