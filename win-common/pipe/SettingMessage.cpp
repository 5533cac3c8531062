#include "win-common/pipe/SettingMessage.h"

#include <cstring>

#include "win-common/error/WinErrors.h"
#include "win-common/pipe/FrameReader.h"
#include "win-common/pipe/LittleEndian.h"
#include "win-common/pipe/SvcUiPrtcl.h"

namespace QLCOMMON::SVC_UI_PRTCL {

namespace {

constexpr uint32_t kCountOffset = MsgHeader::kSize;
constexpr uint32_t kItemsOffset = kCountOffset + 4;
// Key length, kind and value length, plus the zero byte after the key.
constexpr uint64_t kItemOverhead = 13;

uint8_t* Put32(uint8_t* at, uint32_t value)
{
    LittleEndian::Put32(at, value);
    return at + 4;
}

uint8_t* PutBytes(uint8_t* at, const void* bytes, std::size_t count)
{
    if (count != 0) {
        std::memcpy(at, bytes, count);
    }
    return at + count;
}

} // namespace

std::optional<uint32_t> SettingMessage::FrameSize(const std::vector<SettingItem>& list)
{
    uint64_t total = kItemsOffset;
    for (const SettingItem& item : list) {
        total += item.key.size() + item.value.size() + kItemOverhead;
        if (total > kMaxFrameSize) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(total);
}

bool SettingMessage::SetItems(int32_t newResult, const std::vector<SettingItem>* newItems)
{
    result = newResult;
    if (result != 0) {
        size = kSize;
        return true;
    }
    if (newItems == nullptr) {
        return false;
    }
    const std::optional<uint32_t> frameSize = FrameSize(*newItems);
    if (!frameSize) {
        return false;
    }
    try {
        items = *newItems;
    } catch (const std::exception&) {
        return false;
    }
    size = *frameSize;
    return true;
}

bool SettingMessage::Serialize(std::vector<uint8_t>& frame)
{
    const std::optional<uint32_t> frameSize = result == 0 ? FrameSize(items) : kSize;
    if (!frameSize) {
        return false;
    }
    size = *frameSize;
    if (!WriteHeader(frame, size, type, version, result)) {
        return false;
    }
    if (result != 0) {
        return true;
    }

    uint8_t* at = Put32(frame.data() + kCountOffset, static_cast<uint32_t>(items.size()));
    for (const SettingItem& item : items) {
        at = Put32(at, static_cast<uint32_t>(item.key.size() + 1));
        at = PutBytes(at, item.key.data(), item.key.size());
        *at++ = 0;
        at = Put32(at, static_cast<uint32_t>(item.kind));
        at = Put32(at, static_cast<uint32_t>(item.value.size()));
        at = PutBytes(at, item.value.data(), item.value.size());
    }
    return true;
}

int32_t SettingMessage::Deserialize(const std::vector<uint8_t>& frame)
{
    items.clear();
    const int32_t header = TakeHeader(frame);
    if (header != S_OK || result != 0) {
        return header;
    }

    // Every item takes at least 13 bytes of the frame, so a count that lies ends the
    // loop when the bytes run out; nothing is reserved from the count.
    FrameReader reader(frame, kCountOffset);
    uint32_t count = 0;
    if (!reader.U32(count)) {
        return E_FAIL;
    }
    try {
        for (uint32_t i = 0; i < count; ++i) {
            SettingItem item;
            uint32_t keyLength = 0;
            uint32_t valueLength = 0;
            const uint8_t* key = nullptr;
            const uint8_t* value = nullptr;
            if (!reader.U32(keyLength) || keyLength == 0 || !reader.Bytes(keyLength, key) || !reader.I32(item.kind) ||
                !reader.U32(valueLength) || !reader.Bytes(valueLength, value)) {
                return E_FAIL;
            }
            // The key's last byte is its terminating zero.
            item.key.assign(reinterpret_cast<const char*>(key), keyLength - 1);
            item.value.assign(value, value + valueLength);
            items.push_back(std::move(item));
        }
    } catch (const std::exception&) {
        return E_FAIL;
    }
    return S_OK;
}

} // namespace QLCOMMON::SVC_UI_PRTCL
