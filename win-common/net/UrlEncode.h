#pragma once

#include <string>

namespace QLCOMMON {

// Percent-encodes every byte but ASCII letters, digits and "-._~", as a proxy
// URI needs for its user name and password.
std::string UrlEncode(const std::string& text);

} // namespace QLCOMMON
