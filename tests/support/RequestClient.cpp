#include "tests/support/RequestClient.h"

#include "platform/RuntimeFolder.h"
#include "tests/support/Eventually.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/MsgHeader.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLTEST {

using namespace QLCOMMON::SVC_UI_PRTCL;

std::filesystem::path RequestClient::FindSocket(const std::string& serviceId)
{
    const std::string name = "tv_agent_gui_msg_from_ui_" + serviceId;
    std::filesystem::path found;
    Eventually([&] {
        for (const std::string& folder : QLPLATFORM::RuntimeFolder::ForClient()) {
            if (std::filesystem::exists(std::filesystem::path(folder) / name)) {
                found = std::filesystem::path(folder) / name;
                return true;
            }
        }
        return false;
    });
    return found;
}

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
