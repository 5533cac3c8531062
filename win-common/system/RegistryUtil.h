#pragma once
// Reads and writes values of the machine's registry (HKEY_LOCAL_MACHINE), kept
// by the platform layer's store, where the Remote Desktop values come from xrdp.
// Stateless; results as the Windows registry gives them.

#include <cstdint>
#include <string>

namespace QLCOMMON {

class RegistryUtil {
public:
    // Writes a 32-bit value (little-endian, type REG_DWORD) under an existing
    // key; a missing key is not created. 0 on success, else a Win32 error:
    // ERROR_FILE_NOT_FOUND for a missing key, ERROR_ACCESS_DENIED, ...
    static uint32_t SetRegDword(const std::wstring& subKey, const std::wstring& valueName, uint32_t value);

    // True when the value was read: its bytes (at most 4, whatever its type)
    // replace the low bytes of *value. Longer data, a missing value or a null
    // output give false and leave *value alone.
    static bool GetRegDword(const std::wstring& subKey, const std::wstring& valueName, uint32_t* value);

    // True when the text was read; with a null output, true when the value
    // exists. The text is the data taken as UTF-16LE, one unit short of its
    // size for the terminating zero (so data stored without one loses its last
    // character), whatever the value's type.
    static bool GetRegInfo(const std::wstring& subKey, const std::wstring& valueName, std::wstring* value);
};

} // namespace QLCOMMON
