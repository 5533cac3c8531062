#pragma once
// One row of the short text table.

#include <cstdint>
#include <span>

namespace QLCOMMON {

struct ShortTextRow {
    int32_t id;
    const wchar_t* text[2]; // [0] English, [1] Japanese (null when missing)
};

extern const std::span<const ShortTextRow> kShortTextRows;

} // namespace QLCOMMON
