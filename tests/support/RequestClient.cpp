#include "tests/support/RequestClient.h"

#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLTEST {

using namespace QLCOMMON::SVC_UI_PRTCL;

RequestClient::RequestClient(const std::filesystem::path& socketPath) : m_raw(socketPath)
{
}

std::vector<uint8_t> RequestClient::Frame(uint32_t type, uint32_t version, int32_t result)
{
    std::vector<uint8_t> frame;
    WriteHeader(frame, MsgHeader::kSize, type, version, result);
    return frame;
}

std::vector<uint8_t> RequestClient::Frame(MsgBase& message)
{
    std::vector<uint8_t> frame;
    message.Serialize(frame);
    return frame;
}

std::unique_ptr<MsgBase> RequestClient::Next()
{
    std::vector<uint8_t> frame = m_raw.Receive(4);
    if (frame.size() != 4) {
        return nullptr;
    }
    const uint32_t size = QLCOMMON::SVC_UI_PRTCL::LittleEndian::Get32(frame.data());
    if (size < MsgHeader::kSize || size > MsgHeader::kMaxFrameSize) {
        return nullptr;
    }
    const std::vector<uint8_t> rest = m_raw.Receive(size - 4);
    if (rest.size() != size - 4) {
        return nullptr;
    }
    frame.insert(frame.end(), rest.begin(), rest.end());
    std::unique_ptr<MsgBase> message;
    if (TakeMessage(frame, message) != 0) {
        return nullptr;
    }
    return message;
}

} // namespace QLTEST
