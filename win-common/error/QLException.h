#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace QLCOMMON {

// A failure shown to the user as a text of the built-in table: the message id doubles
// as the reference number, the text is the (already formatted) message to show.
// The text lives in a fixed array so that copying the exception never allocates.
class QLException : public std::exception {
public:
    static constexpr std::size_t TextCapacity = 4096;

    // Keeps at most TextCapacity - 1 characters of the text, always NUL-terminated.
    QLException(int32_t id, const std::wstring& text);

    const char* what() const noexcept override;
    int32_t GetId() const noexcept;
    const wchar_t* GetText() const noexcept;

private:
    int32_t m_id;
    wchar_t m_text[TextCapacity];
};

} // namespace QLCOMMON
