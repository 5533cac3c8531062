#pragma once

#include <string>

namespace QLCOMMON {

// True for "localhost", an IPv4 address in 127.0.0.0/8 and "::1" (bracketed or
// not). Judged from the host's own text, never from what a name resolves to:
// only these may be reached over plain http or a plain gateway channel.
bool IsLoopbackHost(std::string host);

} // namespace QLCOMMON
