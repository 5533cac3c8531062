// Takes arbitrary bytes as the service's settings file and checks that every
// save reads back: a load of what a save wrote gives the values the save
// wrote, and saving again, by the same store or by the one that read the
// file, writes the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "agent/SettingMgr.h"
#include "tests/fuzz/support/FuzzScratch.h"
#include "tests/support/SettingValues.h"
#include "win-common/text/StringUtils.h"

namespace {

using QLAGENT::SettingMgr;

// A settings file is a few hundred bytes; longer inputs only repeat lines.
constexpr std::size_t kLongestInput = std::size_t{64} * 1024;

// Ends the run with a finding, saying which property did not hold.
void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_settings_file: %s\n", what);
        std::abort();
    }
}

void RemoveFolder();

// A program folder of its own, removed at the end, in memory when the system
// has a place for it: each input is saved three times, and every save flushes
// the file and the folder, which on a disk would take most of the run.
const std::string& Folder()
{
    // Never destroyed: the exit handler that removes the folder still reads it.
    static const std::string* const folder = [] {
        std::string scratch = access("/dev/shm", W_OK) == 0 ? "/dev/shm/qlfuzz-XXXXXX" : "/tmp/qlfuzz-XXXXXX";
        Check(mkdtemp(scratch.data()) != nullptr, "no scratch folder");
        Check(std::atexit(RemoveFolder) == 0, "no exit handler");
        return new std::string(scratch);
    }();
    return *folder;
}

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

std::string FilePath()
{
    return Folder() + "/tvcln.cfg";
}

std::string ReadFile()
{
    std::ifstream in(FilePath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<SettingMgr> Loaded()
{
    auto store = std::make_unique<SettingMgr>();
    store->m_program_folder = QLCOMMON::StringUtils::StringToWstring(Folder() + "/");
    Check(store->Load() == 2, "the file did not load");
    return store;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The warnings of values that do not convert are made as in the service.
    QLFUZZ::FuzzScratch::StartLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > kLongestInput) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(FilePath(), std::ios::binary | std::ios::trunc) << input;

    const std::unique_ptr<SettingMgr> first = Loaded();
    Check(first->Save(), "a loaded file could not be saved");
    const std::string saved = ReadFile();
    if (first->m_app_type == "usb") {
        Check(saved == input, "a usb store wrote the file");
        return 0;
    }
    Check(first->Save(), "a second save failed");
    Check(ReadFile() == saved, "a second save wrote other bytes");

    const std::unique_ptr<SettingMgr> second = Loaded();
    Check(QLTEST::SettingValues(*second) == QLTEST::ExpectedAfterSave(*first), "the saved file read back other values");
    Check(second->Save(), "the saved file could not be saved again");
    Check(ReadFile() == saved, "the saved file, loaded and saved, gave other bytes");
    return 0;
}
