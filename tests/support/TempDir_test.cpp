#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(TempDir, PrivateFolderRemovedWithItsContents)
{
    fs::path kept;
    {
        const QLTEST::TempDir dir;
        const QLTEST::TempDir other;
        kept = dir.Path();
        EXPECT_NE(dir.Path(), other.Path());
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_all);
        fs::create_directories(kept / "a" / "b");
        std::ofstream(kept / "a" / "b" / "file.txt") << "x";
    }
    EXPECT_FALSE(fs::exists(kept));
}

} // namespace
