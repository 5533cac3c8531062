#include "tests/support/SettingsFolder.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "win-common/text/StringUtils.h"

namespace QLTEST {

std::unique_ptr<QLAGENT::SettingMgr> SettingsFolder::NewStore() const
{
    auto store = std::make_unique<QLAGENT::SettingMgr>();
    store->m_program_folder = QLCOMMON::StringUtils::StringToWstring(m_dir.Path().string() + "/");
    return store;
}

std::unique_ptr<QLAGENT::SettingMgr> SettingsFolder::Loaded() const
{
    auto store = NewStore();
    EXPECT_EQ(store->Load(), 2);
    return store;
}

void SettingsFolder::WriteFile(const std::string& text, const char* name) const
{
    std::ofstream(m_dir.Path() / name, std::ios::binary | std::ios::trunc) << text;
}

std::string SettingsFolder::ReadFile() const
{
    std::ifstream in(FilePath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace QLTEST
