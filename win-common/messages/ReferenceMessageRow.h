#pragma once
// One row of the built-in reference-code tables as kept in the data source.

#include <cstdint>
#include <span>

namespace QLCOMMON {

struct ReferenceMessageRow {
    // The row's own code, or null for a refinement of the nearest row above
    // that has a code, keyed by `sub`.
    const char* code;
    const char* aliasCode; // shown and logged in place of `code`; may be null
    int32_t sub;
    int32_t id;
    int32_t kind;
    const wchar_t* detail[2];  // [0] English, [1] Japanese
    const wchar_t* message[2]; // [0] English, [1] Japanese
};

// The program's own table, merged into the registry at start-up.
extern const std::span<const ReferenceMessageRow> kAppMessageRows;
// The table the registry starts with.
extern const std::span<const ReferenceMessageRow> kRegistryMessageRows;

} // namespace QLCOMMON
