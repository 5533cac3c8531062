#include "win-common/system/GetModulePath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(GetModulePath, FullPathAndFolderOfTheRunningProgram)
{
    const std::wstring full = QLCOMMON::GetModulePath(true);
    const std::wstring folder = QLCOMMON::GetModulePath(false);
    EXPECT_EQ(std::filesystem::path(full), std::filesystem::read_symlink("/proc/self/exe"));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    EXPECT_EQ(full.rfind(folder, 0), 0u);
    EXPECT_EQ(full.find(L'/', folder.size()), std::wstring::npos);
}

} // namespace
