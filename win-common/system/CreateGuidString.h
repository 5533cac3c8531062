#pragma once

#include <string>

namespace QLCOMMON {

// A new random GUID as 36 lower-case hexadecimal characters and hyphens, no braces.
std::string CreateGuidString();

} // namespace QLCOMMON
