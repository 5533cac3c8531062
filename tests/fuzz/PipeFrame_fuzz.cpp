// Feeds arbitrary bytes to the pipe frame reader, as a hostile tray client could
// send them: every frame is read off a real connection and taken into its
// message, and the bytes are also handed to every message's own reader.

#include <sys/socket.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalAddress.h"
#include "platform/RuntimeFolder.h"
#include "platform/UniqueFd.h"
#include "win-common/pipe/ConnectionState.h"
#include "win-common/pipe/HeaderOnlyMsg.h"
#include "win-common/pipe/NamedPipe.h"
#include "win-common/pipe/ResponseCheckForUpdates.h"
#include "win-common/pipe/ResponsePermission.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace {

using namespace QLCOMMON;
using namespace QLCOMMON::SVC_UI_PRTCL;

// What fits in a socket's buffer, so that the whole input is sent before reading.
constexpr std::size_t kLongestInput = 64UL * 1024;

std::string SocketPath()
{
    static const std::string path = [] {
        std::string scratch = "/tmp/qlfuzz-XXXXXX";
        if (::mkdtemp(scratch.data()) == nullptr) {
            std::abort();
        }
        QLPLATFORM::RuntimeFolder::Pin(scratch + "/run");
        return scratch + "/run/fuzz";
    }();
    return path;
}

void ReadFramesOffAConnection(const uint8_t* data, std::size_t size)
{
    const std::string path = SocketPath();
    const auto server = std::make_shared<NamedPipe>();
    if (!server->Create(L"fuzz") || !server->Listen()) {
        std::abort();
    }

    const QLPLATFORM::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::optional<sockaddr_un> address = QLPLATFORM::LocalAddress::Of(path);
    if (::connect(client.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        !server->Accept()) {
        std::abort();
    }
    std::vector<uint8_t> wire(data, data + size);
    for (std::size_t i = 0; i < wire.size(); ++i) {
        wire[i] ^= NamedPipe::kScrambleTable[i % NamedPipe::kScrambleTable.size()];
    }
    if (!wire.empty() &&
        ::send(client.Get(), wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size())) {
        std::abort();
    }
    ::shutdown(client.Get(), SHUT_WR);

    // Each read takes at least the 4 bytes of a size, so this ends with the input.
    uint32_t available = 0;
    while (server->Peek(&available) && available > 0) {
        std::unique_ptr<MsgBase> message;
        ReadMessage(server, message);
    }
}

void TakeIntoEveryMessage(const uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t> frame(data, data + size);
    const std::function<std::unique_ptr<MsgBase>()> makers[] = {
        [] { return std::make_unique<QueryConnState>(); },
        [] { return std::make_unique<ConnectionState>(); },
        [] { return std::make_unique<SettingMessage>(); },
        [] { return std::make_unique<ResponsePermission>(); },
        [] { return std::make_unique<ResponseCheckForUpdates>(); },
    };
    for (const auto& make : makers) {
        const std::unique_ptr<MsgBase> message = make();
        if (message->Deserialize(frame) == 0) {
            // What was taken must make a frame again.
            std::vector<uint8_t> again;
            if (!message->Serialize(again) || again.size() != message->size) {
                std::abort();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > kLongestInput) {
        return 0;
    }
    ReadFramesOffAConnection(data, size);
    TakeIntoEveryMessage(data, size);
    return 0;
}
