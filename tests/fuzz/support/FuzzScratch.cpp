#include "tests/fuzz/support/FuzzScratch.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "win-common/log/Logger.h"
#include "win-common/text/StringUtils.h"

namespace QLFUZZ {

namespace {

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(FuzzScratch::Folder(), ignored);
}

} // namespace

const std::string& FuzzScratch::Folder()
{
    // Never destroyed: the exit handler that removes the folder still reads it.
    static const std::string* const folder = [] {
        std::string scratch = "/tmp/qlfuzz-XXXXXX";
        if (::mkdtemp(scratch.data()) == nullptr) {
            std::abort();
        }
        return new std::string(scratch + "/");
    }();
    static const bool removedAtExit = std::atexit(RemoveFolder) == 0;
    static_cast<void>(removedAtExit);
    return *folder;
}

void FuzzScratch::StartLogger()
{
    if (!QLCOMMON::Logger::s_instance) {
        QLCOMMON::Logger::s_instance = std::make_unique<QLCOMMON::Logger>(L"/dev/null", QLCOMMON::LOG_ANNOYING);
    }
}

QLCOMMON::SettingCommon& FuzzScratch::Settings()
{
    static QLCOMMON::SettingCommon* const settings = [] {
        auto* store = new QLCOMMON::SettingCommon();
        store->m_program_folder = QLCOMMON::StringUtils::StringToWstring(Folder().c_str());
        store->m_file_name = L"fuzz.cfg";
        return store;
    }();
    return *settings;
}

} // namespace QLFUZZ
