#include "platform/RandomUuid.h"

#include <uuid/uuid.h>

namespace QLPLATFORM {

std::string RandomUuid::Text()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    char text[37];
    uuid_unparse_lower(uuid, text);
    return text;
}

} // namespace QLPLATFORM
