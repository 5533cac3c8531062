#pragma once
#include <string>

#include "platform/PeerCredentials.h"

namespace QLPLATFORM {

// Whether a process with the given credentials could open a file for writing,
// creating it when it is missing. Decided from the owner, group and mode bits alone,
// the way the kernel would, without opening or creating anything; root always may.
class WriteAccess {
public:
    static bool MayOpenForWriting(const std::string& path, const PeerCredentials& who);
};

} // namespace QLPLATFORM
