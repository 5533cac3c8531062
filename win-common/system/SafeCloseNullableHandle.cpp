#include "win-common/system/SafeCloseNullableHandle.h"

#include <unistd.h>

namespace QLCOMMON {

void SafeCloseNullableHandle(int& handle)
{
    if (handle >= 0) {
        close(handle);
        handle = -1;
    }
}

} // namespace QLCOMMON
