#pragma once
// The server of the tray programs' requests, as the application manager
// drives it: started at the end of the initialisation, stopped first at close.

namespace QLAGENT {

class IRequestServer {
public:
    virtual ~IRequestServer() = default;

    // Returns once the server's thread runs; nothing when it runs already.
    virtual void Start() = 0;
    // Ends and joins the server's thread and closes its clients' pipes.
    virtual void Stop() = 0;
};

} // namespace QLAGENT
