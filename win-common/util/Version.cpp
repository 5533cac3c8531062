#include "win-common/util/Version.h"

#include "generated/QLVersion.h"
#include "win-common/error/WinErrors.h"

#include <limits>
#include <string_view>

namespace QLCOMMON {

// A Windows file version holds 16 bits per part; the build's version must fit it.
static_assert(QL_VERSION_MAJOR <= 0xFFFF && QL_VERSION_MINOR <= 0xFFFF && QL_VERSION_PATCH <= 0xFFFF &&
                  QL_VERSION_BUILD <= 0xFFFF,
              "each part of the program version must fit 16 bits");

uint32_t Version::Init()
{
    m_parts[Major] = QL_VERSION_MAJOR;
    m_parts[Minor] = QL_VERSION_MINOR;
    m_parts[Build] = QL_VERSION_PATCH;
    m_parts[Revision] = QL_VERSION_BUILD;
    SetText();
    return ERROR_SUCCESS;
}

int32_t Version::Parse(const wchar_t* text)
{
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    const std::wstring_view all(text);
    if (all.empty() || all.find_first_not_of(L"0123456789.") != std::wstring_view::npos) {
        return E_INVALIDARG;
    }

    // Cut into four parts first: a missing dot, nothing after the first or second dot,
    // or a fifth part rejects the text before any number is stored.
    std::wstring_view parts[PartCount];
    std::wstring_view rest = all;
    for (int i = Major; i < Revision; ++i) {
        const std::size_t dot = rest.find(L'.');
        if (dot == std::wstring_view::npos || (i < Build && dot + 1 == rest.size())) {
            return E_INVALIDARG;
        }
        parts[i] = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
    }
    if (rest.find(L'.') != std::wstring_view::npos) {
        return E_INVALIDARG;
    }
    parts[Revision] = rest;

    for (int i = Major; i < PartCount; ++i) {
        if (parts[i].empty()) {
            return E_INVALIDARG;
        }
        int64_t value = 0;
        for (const wchar_t digit : parts[i]) {
            value = value * 10 + (digit - L'0');
            if (value > std::numeric_limits<int32_t>::max()) {
                return E_INVALIDARG;
            }
        }
        m_parts[i] = static_cast<int32_t>(value);
    }
    SetText();
    return S_OK;
}

int Version::Compare(const Version& other) const
{
    const int32_t* mine = GetParts();
    const int32_t* theirs = other.GetParts();
    for (int i = Major; i < PartCount; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] < theirs[i] ? -1 : 1;
        }
    }
    return 0;
}

const int32_t* Version::GetParts() const
{
    return m_parts;
}

int32_t Version::GetMajor() const
{
    return m_parts[Major];
}

int32_t Version::GetMinor() const
{
    return m_parts[Minor];
}

int32_t Version::GetBuild() const
{
    return m_parts[Build];
}

int32_t Version::GetReleaseNumber() const
{
    return m_parts[Revision] / 10 % 100;
}

int32_t Version::GetReleaseType() const
{
    const int32_t revision = m_parts[Revision];
    if (revision >= 20000 && revision <= 29999) {
        return 2;
    }
    if (revision >= 10000 && revision <= 19999) {
        return 1;
    }
    return 0;
}

std::string Version::ToShortString() const
{
    const int32_t type = GetReleaseType();
    const char letter = type == 2 ? 'r' : type == 1 ? 'b' : 'x';
    return std::to_string(GetMajor()) + '.' + std::to_string(GetMinor()) + letter + std::to_string(GetReleaseNumber());
}

std::string Version::ToString() const
{
    return std::to_string(GetMajor()) + '.' + std::to_string(GetMinor()) + '.' + std::to_string(GetBuild()) +
           (GetReleaseType() == 1 ? "-beta" : "");
}

std::wstring Version::GetText() const
{
    return m_text;
}

void Version::SetText()
{
    m_text = std::to_wstring(m_parts[Major]) + L'.' + std::to_wstring(m_parts[Minor]) + L'.' +
             std::to_wstring(m_parts[Build]) + L'.' + std::to_wstring(m_parts[Revision]);
}

} // namespace QLCOMMON
