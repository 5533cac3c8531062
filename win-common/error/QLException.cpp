#include "win-common/error/QLException.h"

#include <algorithm>

namespace QLCOMMON {

QLException::QLException(int32_t id, const std::wstring& text) : m_id(id), m_text{}
{
    const std::size_t kept = std::min(text.size(), TextCapacity - 1);
    std::copy_n(text.data(), kept, m_text);
    m_text[kept] = L'\0';
}

// Constructed without an explanation: the text to show is in GetText, not here.
const char* QLException::what() const noexcept
{
    return "Unknown exception";
}

int32_t QLException::GetId() const noexcept
{
    return m_id;
}

const wchar_t* QLException::GetText() const noexcept
{
    return m_text;
}

} // namespace QLCOMMON
