#pragma once

#include <functional>

namespace QLTEST {

// Polls `condition` until it holds; false when it still does not after a
// generous real-time bound (something is stuck), so that no test hangs.
bool Eventually(const std::function<bool()>& condition);

} // namespace QLTEST
