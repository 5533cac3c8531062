#pragma once
// A tray program's end of the service's request pipe that speaks the real
// frames over a raw connection: it sends requests whole, in pieces or as
// frames the tray would never make, and reads each reply as its message.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/RawPipeClient.h"
#include "win-common/pipe/MsgBase.h"

namespace QLTEST {

class RequestClient {
public:
    // Connects to the socket; throws when it cannot.
    explicit RequestClient(const std::filesystem::path& socketPath);

    // The request socket of the service with that id where a tray program
    // looks for it, once the service has made it; empty after a long bound.
    static std::filesystem::path FindSocket(const std::string& serviceId);

    // The frame of a header-only message.
    static std::vector<uint8_t> Frame(uint32_t type, uint32_t version = 1, int32_t result = -2);
    static std::vector<uint8_t> Frame(QLCOMMON::SVC_UI_PRTCL::MsgBase& message);

    void Send(const std::vector<uint8_t>& frame) { m_raw.Send(frame); }
    void SendInPieces(const std::vector<uint8_t>& frame, std::size_t piece) { m_raw.SendInPieces(frame, piece); }
    // A header-only request of the type.
    void Request(uint32_t type) { Send(Frame(type)); }

    // The next whole frame as its message; none when no whole frame came within
    // 10 seconds, the service closed the connection or the frame did not read
    // cleanly.
    std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> Next();
    // The next reply when it is of that type, with the result it carries.
    template <class Message>
    std::unique_ptr<Message> NextOf(int32_t* result = nullptr);

    // True once the service has closed the connection (anything still coming is
    // passed over); false when it stays open for 10 seconds.
    bool ClosedByService() { return m_raw.ClosedByPeer(); }
    void Close() { m_raw.Close(); }

private:
    RawPipeClient m_raw;
};

template <class Message>
std::unique_ptr<Message> RequestClient::NextOf(int32_t* result)
{
    std::unique_ptr<QLCOMMON::SVC_UI_PRTCL::MsgBase> reply = Next();
    auto* typed = dynamic_cast<Message*>(reply.get());
    if (typed == nullptr) {
        return nullptr;
    }
    if (result != nullptr) {
        *result = typed->result;
    }
    return std::unique_ptr<Message>(static_cast<Message*>(reply.release()));
}

} // namespace QLTEST
