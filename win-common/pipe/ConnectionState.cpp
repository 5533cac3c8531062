#include "win-common/pipe/ConnectionState.h"

#include <cstring>

#include "win-common/error/WinErrors.h"
#include "win-common/pipe/FrameReader.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/SvcUiPrtcl.h"
#include "win-common/text/StringUtils.h"

namespace QLCOMMON::SVC_UI_PRTCL {

bool ConnectionState::Serialize(std::vector<uint8_t>& frame)
{
    const std::string utf16 = result == 0 ? StringUtils::WstringToUtf16LE(text) : std::string();
    if (utf16.size() > kMaxFrameSize - kTextOffset) {
        return false;
    }
    size = result == 0 ? kTextOffset + static_cast<uint32_t>(utf16.size()) : kSize;
    if (!WriteHeader(frame, size, type, version, result)) {
        return false;
    }
    if (result != 0) {
        return true;
    }

    uint8_t* body = frame.data() + kBodyOffset;
    for (int32_t value : {status, errorFlag, refNumber, oldPasswordPeriod, passwordChangedAt}) {
        LittleEndian::Put32(body, static_cast<uint32_t>(value));
        body += 4;
    }
    LittleEndian::Put32(body, static_cast<uint32_t>(utf16.size()));
    if (!utf16.empty()) {
        std::memcpy(frame.data() + kTextOffset, utf16.data(), utf16.size());
    }
    return true;
}

int32_t ConnectionState::Deserialize(const std::vector<uint8_t>& frame)
{
    const int32_t header = TakeHeader(frame);
    if (header != S_OK) {
        return header;
    }
    if (result != 0) {
        status = -1;
        errorFlag = 0;
        text.clear();
        return S_OK;
    }

    FrameReader reader(frame, kBodyOffset);
    uint32_t textLength = 0;
    if (size < kTextOffset || !reader.I32(status) || !reader.I32(errorFlag) || !reader.I32(refNumber) ||
        !reader.I32(oldPasswordPeriod) || !reader.I32(passwordChangedAt) || !reader.U32(textLength)) {
        return E_FAIL;
    }
    const uint8_t* bytes = nullptr;
    if (size != uint64_t{kTextOffset} + textLength || textLength % 2 != 0 || !reader.Bytes(textLength, bytes)) {
        return E_FAIL;
    }
    try {
        text = StringUtils::Utf16LEToWstring(bytes, textLength);
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
