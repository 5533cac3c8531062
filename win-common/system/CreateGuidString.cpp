#include "win-common/system/CreateGuidString.h"

#include "platform/RandomUuid.h"

namespace QLCOMMON {

std::string CreateGuidString()
{
    return QLPLATFORM::RandomUuid::Text();
}

} // namespace QLCOMMON
