#pragma once

#include <string>

namespace QLCOMMON {

// The request target (path, query and all) as the Windows client puts it on the
// request line when no escape flag is given: every blank, control byte and byte
// outside ASCII becomes "%" and two upper-case hexadecimal digits (a UTF-8
// character byte by byte); everything else, "%" included, stays as it is, so
// that what the URL already escapes is sent unchanged.
std::string EscapeRequestTarget(const std::string& target);

} // namespace QLCOMMON
