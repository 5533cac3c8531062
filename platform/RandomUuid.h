#pragma once
// New random (version 4) UUIDs from libuuid, in place of the system's GUIDs.

#include <string>

namespace QLPLATFORM {

class RandomUuid {
public:
    // A new one as 36 lower-case hexadecimal characters and hyphens.
    static std::string Text();
};

} // namespace QLPLATFORM
