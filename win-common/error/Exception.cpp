#include "win-common/error/Exception.h"

namespace QLCOMMON {

Exception::Exception(const char* code, const char* explanation, int32_t value)
    : m_text(explanation ? explanation : ""), m_hasText(explanation != nullptr), m_code(code), m_value(value)
{
}

Exception::Exception(const char* code, const std::string& explanation, int32_t value)
    : m_text(explanation), m_hasText(true), m_code(code), m_value(value)
{
}

const char* Exception::what() const noexcept
{
    return m_hasText ? m_text.c_str() : "Unknown exception";
}

int32_t Exception::GetValue() const noexcept
{
    return m_value;
}

bool Exception::IsCode(const char* code) const noexcept
{
    return code == m_code;
}

const char* Exception::GetMessage() const noexcept
{
    return what();
}

const char* Exception::GetCode() const noexcept
{
    return m_code;
}

} // namespace QLCOMMON
