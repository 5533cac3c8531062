// Feeds arbitrary bytes as what the viewer sends on the remote-session
// channel, in pieces of sizes the input also chooses: the probe takes whole
// answers only, never holds much more than one capped answer, and a channel
// it closed reads nothing more.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/ScriptedChannelApi.h"
#include "tests/support/ScriptedWindowSystem.h"
#include "tray/RemoteSessionProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    auto channels = std::make_shared<QLTEST::ScriptedChannelApi>();
    // Without an X display the optimiser only logs; the answers are what is fuzzed.
    auto windows = std::make_shared<QLTEST::ScriptedWindowSystem>();
    windows->available = false;
    QLAGENTGUI::RemoteSessionProbe probe(channels, windows);
    if (!probe.Open() || !probe.SendRequest()) {
        std::abort();
    }
    // The first byte sets the size of the pieces.
    const std::size_t piece = 1 + data[0] % 64U * 37U;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        channels->script->reads.push_back(bytes.substr(at, piece));
    }
    while (!channels->script->reads.empty() && probe.IsOpen()) {
        probe.CheckExternalDisplay(std::chrono::milliseconds(0));
    }
    if (probe.IsOpen() != channels->script->open) {
        std::abort();
    }
    return 0;
}
