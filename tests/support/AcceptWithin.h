#pragma once
#include <chrono>

#include "win-common/pipe/NamedPipe.h"

namespace QLTEST {

// Polls a listening server end, as the service's servers do, until it has taken a
// client; false when none came within the limit.
bool AcceptWithin(QLCOMMON::NamedPipe& server, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace QLTEST
