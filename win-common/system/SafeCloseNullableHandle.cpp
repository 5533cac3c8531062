#include "win-common/system/SafeCloseNullableHandle.h"

#include <utility>

#include "platform/UniqueFd.h"

namespace QLCOMMON {

void SafeCloseNullableHandle(int& handle)
{
    // Its owner closes a held descriptor as it goes; -1 is nothing to close.
    const QLPLATFORM::UniqueFd held(std::exchange(handle, -1));
}

} // namespace QLCOMMON
