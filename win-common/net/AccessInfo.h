#pragma once
// The "Access Info:" debug line written before each resolved address is tried.

#include <string>

#include "platform/NetAddress.h"

namespace QLCOMMON {

class AccessInfo {
public:
    // Logs an IPv4 or IPv6 address (family as Windows numbers it) through the log
    // hook; nothing when the address cannot be written as text.
    static void Log(const QLPLATFORM::NetAddress& address, const std::string& portText);
};

} // namespace QLCOMMON
