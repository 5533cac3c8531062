#include "win-common/pipe/PipeName.h"

#include <algorithm>

namespace QLCOMMON {

namespace {

constexpr std::size_t kMaxServiceId = 32;
constexpr std::size_t kMaxName = 64;

bool IsNameCharacter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
}

bool IsName(const std::wstring& text, std::size_t maxLength)
{
    return !text.empty() && text.size() <= maxLength && std::all_of(text.begin(), text.end(), IsNameCharacter);
}

} // namespace

bool PipeName::IsValidServiceId(const std::wstring& serviceId)
{
    return IsName(serviceId, kMaxServiceId);
}

std::wstring PipeName::WithServiceId(const wchar_t* base, const std::wstring& serviceId)
{
    if (serviceId.empty()) {
        return base;
    }
    if (!IsValidServiceId(serviceId)) {
        return {};
    }
    return std::wstring(base) + L"_" + serviceId;
}

std::optional<std::string> PipeName::SocketName(const std::wstring& name)
{
    if (!IsName(name, kMaxName)) {
        return std::nullopt;
    }
    return std::string(name.begin(), name.end());
}

} // namespace QLCOMMON
