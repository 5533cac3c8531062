#pragma once
// A fresh program folder for the service's settings file, with stores that
// read and write "tvcln.cfg" in it.

#include <filesystem>
#include <memory>
#include <string>

#include "agent/SettingMgr.h"
#include "tests/support/TempDir.h"

namespace QLTEST {

class SettingsFolder {
public:
    const std::filesystem::path& Path() const { return m_dir.Path(); }
    std::filesystem::path FilePath() const { return m_dir.Path() / "tvcln.cfg"; }

    // A store whose program folder is this one; nothing read yet.
    std::unique_ptr<QLAGENT::SettingMgr> NewStore() const;
    // A store that has loaded the file, as at start-up (a test failure unless
    // Load gives 2).
    std::unique_ptr<QLAGENT::SettingMgr> Loaded() const;

    void WriteFile(const std::string& text, const char* name = "tvcln.cfg") const;
    // The settings file's bytes; empty when it cannot be read.
    std::string ReadFile() const;

private:
    TempDir m_dir;
};

} // namespace QLTEST
