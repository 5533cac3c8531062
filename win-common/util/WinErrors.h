#pragma once
// Windows result and error numbers that the programs compare with, show or send
// to the tray program. Values are the Windows ones so that logs, reference texts
// and pipe frames read the same as on the original platform.

#include <cstdint>

namespace QLCOMMON {

// ---- HRESULT ----
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t S_FALSE = 1;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057u);

// ---- Win32 errors ----
inline constexpr uint32_t ERROR_SUCCESS = 0;

// ---- WinSock errors ----

// ---- WinHTTP errors ----

} // namespace QLCOMMON
