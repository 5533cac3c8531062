#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace QLCOMMON {

// A failure tied to one of the shared reference-code constants, refined by a value
// (an internal gRPC error number, an HTTP status, a system error number, or 0).
// The code is never owned: it points at the one constant object of its code, and
// handlers compare it by identity, so two constants holding the same text differ.
class Exception : public std::exception {
public:
    // A null explanation makes what() answer "Unknown exception"; an empty one stays empty.
    Exception(const char* code, const char* explanation, int32_t value = 0);
    Exception(const char* code, const std::string& explanation, int32_t value = 0);

    const char* what() const noexcept override;
    virtual int32_t GetValue() const noexcept;
    virtual bool IsCode(const char* code) const noexcept;
    virtual const char* GetMessage() const noexcept;
    const char* GetCode() const noexcept;

private:
    std::string m_text;
    bool m_hasText;
    const char* m_code;
    int32_t m_value;
};

} // namespace QLCOMMON
