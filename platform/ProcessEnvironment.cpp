#include "platform/ProcessEnvironment.h"

#include <stdlib.h>

namespace QLPLATFORM {

void ProcessEnvironment::Set(const char* name, const char* value)
{
    ::setenv(name, value, 1);
}

void ProcessEnvironment::Unset(const char* name)
{
    ::unsetenv(name);
}

} // namespace QLPLATFORM
