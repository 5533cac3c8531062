#include "tests/support/AcceptWithin.h"

#include <thread>

namespace QLTEST {

bool AcceptWithin(QLCOMMON::NamedPipe& server, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!server.Accept()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace QLTEST
