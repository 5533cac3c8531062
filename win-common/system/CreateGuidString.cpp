#include "win-common/system/CreateGuidString.h"

#include <uuid/uuid.h>

namespace QLCOMMON {

std::string CreateGuidString()
{
    uuid_t guid;
    uuid_generate_random(guid);
    char text[37];
    uuid_unparse_lower(guid, text);
    return text;
}

} // namespace QLCOMMON
