#pragma once
// What the log keeps of a login answer that could not be read as JSON: its
// head, with the value of every secret-looking member masked. A malformed
// answer may still carry a token or a password, and the log is read by more
// people than the login server's owners.

#include <cstddef>
#include <string>
#include <string_view>

namespace QLCOMMON {

// The most bytes of an unreadable answer that the log keeps.
inline constexpr size_t kAnswerExcerptBytes = 256;

// At most the first kAnswerExcerptBytes bytes of the answer, never cutting a
// UTF-8 character, after the value of every member whose name holds "token"
// or "pass" (in any case) was replaced by "***". The members are found by a
// scanner that needs no well-formed JSON: a name, quoted or not, then ":" or
// "=", then a quoted text, a bracketed block or a bare word.
std::string AnswerExcerpt(std::string_view answer);

} // namespace QLCOMMON
