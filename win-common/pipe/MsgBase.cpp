#include "win-common/pipe/MsgBase.h"

#include "win-common/error/WinErrors.h"
#include "win-common/pipe/FrameReader.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLCOMMON::SVC_UI_PRTCL {

MsgBase::MsgBase(uint32_t messageType) : MsgHeader{kSize, messageType, kVersion, kResultNotSet}
{
}

int32_t MsgBase::TakeHeader(const std::vector<uint8_t>& frame)
{
    if (frame.size() < kSize) {
        return E_FAIL;
    }
    if (LittleEndian::Get32(frame.data() + 4) != type) {
        return RESULT_WRONG_TYPE;
    }
    if (LittleEndian::Get32(frame.data() + 8) != version) {
        return RESULT_WRONG_VERSION;
    }
    size = LittleEndian::Get32(frame.data());
    version = LittleEndian::Get32(frame.data() + 8);
    result = static_cast<int32_t>(LittleEndian::Get32(frame.data() + 12));
    return S_OK;
}

bool MsgBase::SerializeFixed(std::vector<uint8_t>& frame, std::initializer_list<int32_t> body)
{
    size = result == 0 ? kSize + static_cast<uint32_t>(4 * body.size()) : kSize;
    if (!WriteHeader(frame, size, type, version, result)) {
        return false;
    }
    if (result == 0) {
        uint8_t* at = frame.data() + kSize;
        for (int32_t value : body) {
            LittleEndian::Put32(at, static_cast<uint32_t>(value));
            at += 4;
        }
    }
    return true;
}

int32_t MsgBase::DeserializeFixed(const std::vector<uint8_t>& frame, std::span<int32_t> body)
{
    const int32_t header = TakeHeader(frame);
    if (header != S_OK || result != 0) {
        return header;
    }
    if (size != kSize + 4 * body.size()) {
        return E_FAIL;
    }
    FrameReader reader(frame, kSize);
    for (int32_t& value : body) {
        if (!reader.I32(value)) {
            return E_FAIL;
        }
    }
    return S_OK;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
