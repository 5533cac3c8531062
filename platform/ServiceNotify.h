#pragma once
// Tells the service manager (systemd, for a unit of Type=notify) how the
// service stands. Outside systemd (no notification socket) nothing is sent.

namespace QLPLATFORM {

class ServiceNotify {
public:
    // The service has finished starting and runs.
    static void Ready();
    // The service has begun to stop.
    static void Stopping();
};

} // namespace QLPLATFORM
