#pragma once
// What a call threw, for tests of coded failures: a QLException (its id and
// user text) or an Exception (its code, detail and value).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace QLTEST {

class CaughtFailure {
public:
    // Runs the call and keeps what it threw; a call that throws neither kind
    // (or nothing) is reported as a test failure.
    static CaughtFailure Of(const std::function<void()>& call);
    // Runs a call that should succeed: none when it returned, else what it
    // threw (either kind), for a failure message that names it.
    static std::optional<CaughtFailure> IfThrown(const std::function<void()>& call);

    // "QLException <id>" or "<code> value <value>".
    std::string Describe() const;

    int32_t id = 0;             // QLException: the text id
    std::wstring text;          // QLException: the filled user text
    const char* code = nullptr; // Exception: the reference code (compare by identity)
    std::string detail;         // Exception: what()
    int32_t value = 0;          // Exception: the value
};

} // namespace QLTEST
