#pragma once

namespace QLCOMMON {

// A handle here is a file descriptor and "null" is -1. Closes a held descriptor
// and sets it to -1, so that a second call, or a call on a never-opened handle,
// closes nothing (and never someone else's descriptor that reused the number).
void SafeCloseNullableHandle(int& handle);

} // namespace QLCOMMON
