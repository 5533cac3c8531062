#pragma once
// The one formatter for the message templates of both programs. The templates
// follow the Windows wsprintfW rules, which differ from the C library's wide
// printf: "%s" takes a wide text and "%S" (or "%hs") a narrow one, integers are
// 32 bits unless "I64" says otherwise, and there is no floating point.
//
// Conversion: "%" [flags "-" "#" "0"] [width] ["." precision] [size "h" "l" "I64"] type,
// type one of c C d i u x X p s S. Any other character after "%" is written as it
// stands ("%%" gives "%"). Arguments that the template does not use are ignored; a
// conversion without an argument, or with an argument of the wrong kind (a text for
// "%d", a number for "%s"), writes nothing, so a template never reads past its
// arguments. Narrow text is UTF-8.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace QLCOMMON {

class WinFormat {
public:
    // One argument: a number, a pointer, a wide text or a narrow text. Texts are
    // held as views: an Arg lives only as long as the call that formats it.
    class Arg {
    public:
        enum class Kind { Signed, Unsigned, Pointer, Wide, Narrow };

        template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
            Arg(T value) // NOLINT: implicit so that calls read as printf calls do
            : m_kind(std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned), m_bits(static_cast<uint64_t>(value))
        {
        }
        Arg(const void* value) : m_kind(Kind::Pointer), m_bits(reinterpret_cast<uintptr_t>(value)) {}
        Arg(const wchar_t* value) : m_kind(Kind::Wide), m_wide(value ? value : L"") {}
        Arg(std::wstring_view value) : m_kind(Kind::Wide), m_wide(value) {}
        Arg(const std::wstring& value) : m_kind(Kind::Wide), m_wide(value) {}
        Arg(const char* value) : m_kind(Kind::Narrow), m_narrow(value ? value : "") {}
        Arg(std::string_view value) : m_kind(Kind::Narrow), m_narrow(value) {}
        Arg(const std::string& value) : m_kind(Kind::Narrow), m_narrow(value) {}

        Kind kind() const { return m_kind; }
        // The number's bits; a signed value is sign-extended to 64 bits.
        uint64_t bits() const { return m_bits; }
        std::wstring_view wide() const { return m_wide; }
        std::string_view narrow() const { return m_narrow; }

    private:
        Kind m_kind;
        uint64_t m_bits = 0;
        std::wstring_view m_wide;
        std::string_view m_narrow;
    };

    template <typename... Args>
    static std::wstring Format(std::wstring_view templ, const Args&... args)
    {
        const std::array<Arg, sizeof...(Args)> list{Arg(args)...};
        return FormatList(templ, list);
    }

    static std::wstring FormatList(std::wstring_view templ, std::span<const Arg> args);
};

} // namespace QLCOMMON
