#pragma once
// What the log keeps of an update description that could not be read: its
// head, with every control character written as "\xNN", so that a hostile or
// binary answer can neither flood the log nor break its lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace QLCOMMON {

// The most bytes of a description that the log keeps.
inline constexpr size_t kDescriptionExcerptBytes = 4096;

// At most the first kDescriptionExcerptBytes bytes of the text, never cutting
// a UTF-8 character, with the bytes below 0x20 and 0x7f escaped.
std::string DescriptionExcerpt(std::string_view text);

} // namespace QLCOMMON
