#include "win-common/system/DllLoader.h"

#include <dlfcn.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/LoadedLibrary.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using QLCOMMON::DllLoader;
using QLTEST::kSpareLibrary;
using QLTEST::StillLoaded;

TEST(DllLoader, LoadsByNameAndFreesOnceWhenDone)
{
    ASSERT_FALSE(StillLoaded(kSpareLibrary));
    {
        DllLoader loader(kSpareLibrary);
        ASSERT_NE(nullptr, loader.GetModule());
        EXPECT_TRUE(StillLoaded(kSpareLibrary));
    }
    EXPECT_FALSE(StillLoaded(kSpareLibrary)) << "the destructor frees the library";

    DllLoader loader;
    EXPECT_EQ(nullptr, loader.GetModule());
    loader.Free(); // never loaded: nothing happens
    ASSERT_TRUE(loader.Load(kSpareLibrary));
    EXPECT_NE(nullptr, dlsym(loader.GetModule(), "getaddrinfo_a"));
    loader.Free();
    EXPECT_EQ(nullptr, loader.GetModule());
    EXPECT_FALSE(StillLoaded(kSpareLibrary));
    loader.Free();
}

TEST(DllLoader, UnloadCheckFreesALibraryWithoutTheExport)
{
    DllLoader loader(kSpareLibrary, true);
    ASSERT_NE(nullptr, loader.GetModule());
    loader.Free();
    EXPECT_EQ(nullptr, loader.GetModule());
    EXPECT_FALSE(StillLoaded(kSpareLibrary));
}

TEST(DllLoader, AnEmptyPathFailsWithoutAWord)
{
    QLTEST::LogCapture log;
    DllLoader loader;
    EXPECT_FALSE(loader.Load(""));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(DllLoader, FailuresAreLoggedWithTheWindowsNumber)
{
    QLTEST::TempDir dir;
    const std::string notALibrary = (dir.Path() / "notes.so").string();
    std::ofstream(notALibrary) << "not a library";
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {"no-such-library.so", "126"},
        {(dir.Path() / "missing" / "x.so").string(), "126"},
        {notALibrary, "193"},
    };
    for (const auto& c : cases) {
        QLTEST::LogCapture log;
        DllLoader loader;
        EXPECT_FALSE(loader.Load(c.path)) << c.path;
        EXPECT_EQ(nullptr, loader.GetModule());
        const auto lines = log.LinesWith({"level:WARNING", "message : \"Failed to Load dll\"",
                                          "path : \"" + c.path + "\"", std::string("error : ") + c.error});
        EXPECT_EQ(1u, lines.size()) << c.path << "\n" << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
}

} // namespace
