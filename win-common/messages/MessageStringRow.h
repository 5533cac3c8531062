#pragma once
// One row of the built-in message text table.

#include <cstdint>
#include <span>

namespace QLCOMMON {

struct MessageStringRow {
    int32_t id;
    // [variant][language]: variant 0 is always there (English at least);
    // variant 1 only for the rows that name the product.
    const wchar_t* text[2][2];
};

extern const std::span<const MessageStringRow> kMessageStringRows;

} // namespace QLCOMMON
