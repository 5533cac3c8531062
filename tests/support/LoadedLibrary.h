#pragma once

namespace QLTEST {

// A library of the C library's package that nothing else in the tests loads,
// so that whether it is still loaded tells whether a loader freed it.
inline constexpr char kSpareLibrary[] = "libanl.so.1";

// Whether the library of that name is loaded in this process now.
bool StillLoaded(const char* name);

} // namespace QLTEST
