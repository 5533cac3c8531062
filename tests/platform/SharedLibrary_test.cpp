#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"

namespace {

using QLPLATFORM::SharedLibrary;
using QLTEST::kSpareLibrary;
using QLTEST::StillLoaded;

TEST(SharedLibrary, LoadsByNameFindsItsSymbolsAndClosesWhenItGoes)
{
    ASSERT_FALSE(StillLoaded(kSpareLibrary));
    {
        SharedLibrary library;
        EXPECT_EQ(nullptr, library.Handle());
        EXPECT_EQ(nullptr, library.Symbol("getaddrinfo_a")) << "nothing held, nothing found";
        ASSERT_EQ(0, library.Open(kSpareLibrary));
        EXPECT_NE(nullptr, library.Handle());
        EXPECT_NE(nullptr, library.Symbol("getaddrinfo_a"));
        EXPECT_EQ(nullptr, library.Symbol("no_such_symbol_here"));
        EXPECT_TRUE(StillLoaded(kSpareLibrary));
    }
    EXPECT_FALSE(StillLoaded(kSpareLibrary));
}

TEST(SharedLibrary, CloseFreesAtOnceAndOnlyOnce)
{
    SharedLibrary library;
    library.Close(); // none held: nothing happens
    ASSERT_EQ(0, library.Open(kSpareLibrary));
    library.Close();
    EXPECT_EQ(nullptr, library.Handle());
    EXPECT_FALSE(StillLoaded(kSpareLibrary));
    library.Close();
}

TEST(SharedLibrary, AKeptLibraryStaysLoaded)
{
    void* kept = nullptr;
    {
        SharedLibrary library;
        ASSERT_EQ(0, library.Open(kSpareLibrary));
        kept = library.Handle();
        library.Keep();
        EXPECT_EQ(nullptr, library.Handle());
    }
    EXPECT_TRUE(StillLoaded(kSpareLibrary));
    dlclose(kept); // for the tests after this one
}

TEST(SharedLibrary, FailuresSayWhyAndKeepWhatWasHeld)
{
    QLTEST::TempDir dir;
    const std::string notALibrary = (dir.Path() / "notes.so").string();
    std::ofstream(notALibrary) << "not a library";
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"no-such-library.so", ENOENT},
        {(dir.Path() / "missing" / "x.so").string(), ENOENT},
        {(dir.Path() / "absent.so").string(), ENOENT},
        {notALibrary, ENOEXEC},
    };
    SharedLibrary library;
    ASSERT_EQ(0, library.Open("libc.so.6"));
    void* const held = library.Handle();
    for (const auto& c : cases) {
        EXPECT_EQ(c.error, library.Open(c.path)) << c.path;
        EXPECT_EQ(held, library.Handle()) << c.path;
    }
}

} // namespace
