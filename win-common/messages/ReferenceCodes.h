#pragma once
// The reference codes of the failures a user may see. Each code is one constant
// object for the whole process: the message tables, the code that raises a
// failure and the handlers that test for it all point to the same array, and
// codes are compared by address, never by text. Inline variables guarantee a
// single object across every translation unit that includes this header.

namespace QLCOMMON {

// ---- Codes with a row in the message tables ----
inline constexpr char RC_000_001[] = "#000-001";
inline constexpr char RC_000_002[] = "#000-002";
inline constexpr char RC_000_003[] = "#000-003";
inline constexpr char RC_000_004[] = "#000-004";
inline constexpr char RC_000_005[] = "#000-005";
inline constexpr char RC_000_007[] = "#000-007";
inline constexpr char RC_000_009[] = "#000-009";
inline constexpr char RC_000_012[] = "#000-012";
inline constexpr char RC_004_001[] = "#004-001";
inline constexpr char RC_006_011_001[] = "#006_011-001";
inline constexpr char RC_006_011_002[] = "#006_011-002";
inline constexpr char RC_006_011_003[] = "#006_011-003";
inline constexpr char RC_007_001[] = "#007-001";
inline constexpr char RC_007_002[] = "#007-002";
inline constexpr char RC_007_003[] = "#007-003";
inline constexpr char RC_007_004[] = "#007-004";
inline constexpr char RC_008_001[] = "#008-001";
inline constexpr char RC_010_001[] = "#010-001";
inline constexpr char RC_010_002[] = "#010-002";
inline constexpr char RC_012_001[] = "#012-001";
inline constexpr char RC_013_014_002[] = "#013_014-002";
inline constexpr char RC_013_014_004[] = "#013_014-004";
inline constexpr char RC_017_001[] = "#017-001";
inline constexpr char RC_018_022_001[] = "#018_022-001";
inline constexpr char RC_018_022_003[] = "#018_022-003";
inline constexpr char RC_019_016_000[] = "#019_016-000";
inline constexpr char RC_019_016_001[] = "#019_016-001";
inline constexpr char RC_019_016_002[] = "#019_016-002";
inline constexpr char RC_019_016_003[] = "#019_016-003";
inline constexpr char RC_019_016_004[] = "#019_016-004";
inline constexpr char RC_020_001[] = "#020-001";
inline constexpr char RC_021_001[] = "#021-001";
inline constexpr char RC_021_002[] = "#021-002";
inline constexpr char RC_029_001[] = "#029-001";
inline constexpr char RC_029_002[] = "#029-002";
inline constexpr char RC_029_003[] = "#029-003";
inline constexpr char RC_029_004[] = "#029-004";
inline constexpr char RC_029_005[] = "#029-005";
inline constexpr char RC_029_006[] = "#029-006";

// ---- Alias codes: shown and logged in place of their row's own code ----
inline constexpr char RC_011_001[] = "#011-001";
inline constexpr char RC_011_002[] = "#011-002";
inline constexpr char RC_011_003[] = "#011-003";
inline constexpr char RC_014_002[] = "#014-002";
inline constexpr char RC_014_004[] = "#014-004";
inline constexpr char RC_016_000[] = "#016-000";
inline constexpr char RC_016_001[] = "#016-001";
inline constexpr char RC_016_002[] = "#016-002";
inline constexpr char RC_016_003[] = "#016-003";
inline constexpr char RC_016_004[] = "#016-004";
inline constexpr char RC_022_001[] = "#022-001";
inline constexpr char RC_022_003[] = "#022-003";

// ---- Codes raised without a message of their own ----
inline constexpr char RC_000_011[] = "#000-011";

} // namespace QLCOMMON
