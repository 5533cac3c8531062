#pragma once
#include <string>

namespace QLCOMMON {

// The running program's full path (fullPath true), or its folder up to and including
// the last "/"; empty when the path cannot be read.
std::wstring GetModulePath(bool fullPath);

} // namespace QLCOMMON
