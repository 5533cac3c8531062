#pragma once
// Asks the viewer of the program's Remote Desktop session, over the session's
// static virtual channel "ZRQL", whether its device has an external display,
// and runs the window optimiser while it has none. The request is an empty
// message; each answer is a JSON object whose member "externaldisplay" is "1"
// (an external display: the optimiser stops) or "0" (none: it starts).
// Answers are read as they come, whole (ChannelFrames); an answer that is not
// JSON, one above the length cap and a channel that fails close the channel
// and stop the optimiser. Everything runs on the UI thread.

#include <chrono>
#include <memory>

#include "tray/ChannelFrames.h"
#include "tray/IVirtualChannelApi.h"
#include "tray/WindowOptimizer.h"

namespace QLCOMMON {
class Json;
}

namespace QLAGENTGUI {

class RemoteSessionProbe {
public:
    static constexpr char kChannelName[] = "ZRQL";
    // How much one read takes at most.
    static constexpr std::size_t kReadSize = 1024;
    // How long the read right after the request waits for the answer.
    static constexpr std::chrono::milliseconds kAnswerWait{1000};

    // channels: none, and the probe never opens a channel.
    RemoteSessionProbe(std::shared_ptr<IVirtualChannelApi> channels, std::shared_ptr<IWindowSystem> windows);
    // Closes the channel and stops the optimiser.
    ~RemoteSessionProbe();
    RemoteSessionProbe(const RemoteSessionProbe&) = delete;
    RemoteSessionProbe& operator=(const RemoteSessionProbe&) = delete;

    // Opens the channel (again, when it is open); false when that fails.
    bool Open();
    // Sends the request; false without a channel, and when the write fails,
    // which closes the channel and stops the optimiser.
    bool SendRequest();
    // The next whole answer into the target, reading from the channel (waiting
    // up to wait) only when none is whole yet. False without a target or a
    // channel, when no whole answer has come, and when the channel failed or
    // the answer is too long or not a JSON object; these three close the
    // channel and stop the optimiser.
    bool ReadMessage(QLCOMMON::Json* target, std::chrono::milliseconds wait);
    // Reads (waiting up to wait) and handles every whole answer that came.
    void CheckExternalDisplay(std::chrono::milliseconds wait);
    // Closes the channel and stops the optimiser (the remote session went).
    void Close();

    bool IsOpen() const { return m_channel != nullptr; }
    const WindowOptimizer& Optimizer() const { return m_optimizer; }

private:
    bool Receive(std::chrono::milliseconds wait);
    void Handle(const QLCOMMON::Json& answer);

    std::shared_ptr<IVirtualChannelApi> m_channels;
    std::unique_ptr<IVirtualChannel> m_channel;
    WindowOptimizer m_optimizer;
    ChannelFrames m_frames;
    // An open that fails again and again (each tick, in a session whose
    // viewer offers no channel) is logged once until one works.
    bool m_open_failure_logged = false;
};

} // namespace QLAGENTGUI
