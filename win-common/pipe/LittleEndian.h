#pragma once
#include <cstdint>

namespace QLCOMMON::SVC_UI_PRTCL {

// 32-bit little-endian numbers in frame bytes, whatever the host's byte order.
class LittleEndian {
public:
    static void Put32(uint8_t* at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            at[i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    static uint32_t Get32(const uint8_t* at)
    {
        return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
               static_cast<uint32_t>(at[3]) << 24;
    }
};

} // namespace QLCOMMON::SVC_UI_PRTCL
