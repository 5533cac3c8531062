#include "platform/ServiceNotify.h"

#include <systemd/sd-daemon.h>

namespace QLPLATFORM {

void ServiceNotify::Ready()
{
    sd_notify(0, "READY=1");
}

void ServiceNotify::Stopping()
{
    sd_notify(0, "STOPPING=1");
}

} // namespace QLPLATFORM
