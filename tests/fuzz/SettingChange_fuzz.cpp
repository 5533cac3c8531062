// Takes arbitrary bytes as a settings change from a tray program and applies it
// as the service does: a change the service accepts is saved, and a fresh load
// of the file gives back every setting the file keeps exactly as applied; a
// change it refuses leaves every setting as it was.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agent/SettingHandlerService.h"
#include "agent/SettingMgr.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "win-common/pipe/SettingMessage.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLAGENT::SettingHandlerService;
using QLAGENT::SettingMgr;
using QLCOMMON::SVC_UI_PRTCL::SettingItem;
using QLCOMMON::SVC_UI_PRTCL::SettingMessage;

// A settings change is a few hundred bytes; longer inputs only repeat items.
constexpr std::size_t kLongestInput = std::size_t{16} * 1024;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_setting_change: %s\n", what);
        std::abort();
    }
}

// The settings that live only in memory: never written to the file.
bool KeptInFile(const std::string& name)
{
    return name != "AppVersion" && name != "HttpProxyAddress";
}

std::unique_ptr<SettingMgr> Store()
{
    auto store = std::make_unique<SettingMgr>();
    store->m_program_folder = QLCOMMON::StringUtils::StringToWstring(QLFUZZ::FuzzScratch::Folder());
    return store;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > kLongestInput) {
        return 0;
    }
    SettingMessage change;
    if (change.Deserialize(std::vector<uint8_t>(data, data + size)) != 0 || change.result != 0) {
        return 0;
    }
    SettingHandlerService handler;
    const std::unique_ptr<SettingMgr> store = Store();
    const std::vector<SettingItem> before = handler.Collect(*store);
    if (!handler.Receive(&change, store.get())) {
        const std::vector<SettingItem> after = handler.Collect(*store);
        for (std::size_t i = 0; i < before.size(); ++i) {
            Check(after[i].value == before[i].value, "a refused change changed a setting");
        }
        return 0;
    }
    Check(store->Save(), "an accepted change could not be saved");
    const std::unique_ptr<SettingMgr> reloaded = Store();
    Check(reloaded->Load() == 2, "the saved file cannot be read");
    const std::vector<SettingItem> applied = handler.Collect(*store);
    const std::vector<SettingItem> read = handler.Collect(*reloaded);
    Check(applied.size() == read.size(), "the tables differ");
    for (std::size_t i = 0; i < applied.size(); ++i) {
        if (KeptInFile(applied[i].key)) {
            Check(read[i].value == applied[i].value, "a setting did not read back as applied");
        }
    }
    return 0;
}
