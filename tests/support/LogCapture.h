#pragma once
#include "tests/support/TempDir.h"
#include "win-common/log/LogLevel.h"
#include "win-common/log/Logger.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace QLTEST {

// Points the process log writer at a file in a fresh temp folder for the life of the
// object, then puts the previous writer back. Its lines carry the Name of the
// process's settings store, as the programs' writers do.
class LogCapture {
public:
    explicit LogCapture(int32_t maxLevel = QLCOMMON::LOG_ANNOYING);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The file's lines as written (UTF-8), without their CR LF ends.
    std::vector<std::string> Lines() const;
    // The lines that hold every one of the given texts.
    std::vector<std::string> LinesWith(const std::vector<std::string>& texts) const;

private:
    TempDir m_dir;
    std::filesystem::path m_path;
    std::unique_ptr<QLCOMMON::Logger> m_previous;
};

} // namespace QLTEST
