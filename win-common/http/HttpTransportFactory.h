#pragma once
// Where every HTTP exchange of the process gets its transport. The default is
// libcurl trusting the system's CA bundle; a program or a test may install
// another maker during its single-threaded start-up (a test points it at its
// own certification authority).

#include <functional>
#include <memory>

#include "win-common/http/IHttpTransport.h"

namespace QLCOMMON {

class HttpTransportFactory {
public:
    using Maker = std::function<std::unique_ptr<IHttpTransport>()>;

    // An empty maker puts the default back.
    static void Set(Maker maker);
    // A new transport for one exchange.
    static std::unique_ptr<IHttpTransport> Create();
};

} // namespace QLCOMMON
