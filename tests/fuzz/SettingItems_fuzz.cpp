// Feeds arbitrary bytes as a settings message frame, as the tray program could
// send it: a frame the reader takes must write back to the same bytes, and the
// items read again from those bytes must be the same items.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "win-common/error/WinErrors.h"
#include "win-common/pipe/SettingMessage.h"

namespace {

using QLCOMMON::S_OK;
using QLCOMMON::SVC_UI_PRTCL::SettingItem;
using QLCOMMON::SVC_UI_PRTCL::SettingMessage;

bool SameItems(const std::vector<SettingItem>& a, const std::vector<SettingItem>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].kind != b[i].kind || a[i].value != b[i].value) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t> frame(data, data + size);
    SettingMessage message;
    if (message.Deserialize(frame) != S_OK) {
        return 0;
    }
    std::vector<uint8_t> written;
    if (!message.Serialize(written) || written.size() != message.size) {
        std::abort();
    }
    SettingMessage again;
    if (again.Deserialize(written) != S_OK || again.result != message.result ||
        !SameItems(again.items, message.items)) {
        std::abort();
    }
    std::vector<uint8_t> rewritten;
    if (!again.Serialize(rewritten) || rewritten != written) {
        std::abort();
    }
    return 0;
}
