// xrdp's channel library as the tray loads it: without the library no channel
// opens and that is logged once; with the real library, outside an xrdp
// session, the open fails cleanly.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tray/XrdpApi.h"
#include "tray/XrdpChannelLibrary.h"

namespace {

using QLAGENTGUI::XrdpChannelLibrary;

TEST(XrdpChannelLibrary, WithoutTheLibraryNoChannelOpensAndThatIsLoggedOnce)
{
    const QLTEST::LogCapture log;
    const QLTEST::TempDir folder;
    // Neither a missing file nor a file that is no library will do.
    const std::filesystem::path notALibrary = folder.Path() / "libxrdpapi.so.0";
    std::FILE* file = std::fopen(notALibrary.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a library\n", file);
    std::fclose(file);
    XrdpChannelLibrary library({(folder.Path() / "missing.so").string(), notALibrary.string()});
    for (int i = 0; i < 3; ++i) {
        int error = 0;
        EXPECT_EQ(library.Open("ZRQL", &error), nullptr);
        EXPECT_EQ(error, ENOENT);
    }
    EXPECT_EQ(log.LinesWith({"xrdp's channel library could not be loaded.", "missing.so"}).size(), 1U);
}

TEST(XrdpChannelLibrary, OutsideAnXrdpSessionTheRealLibraryOpensNothing)
{
    std::string reason;
    if (!QLAGENTGUI::XrdpApi::Load(XrdpChannelLibrary::DefaultPaths(), &reason)) {
        GTEST_SKIP() << "needs xrdp's libxrdpapi.so.0 (apt-get install xrdp; tools/setup-deps.sh installs it): "
                     << reason;
    }
    // No X display of a session, so no channel server to reach.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display == nullptr ? "" : display;
    unsetenv("DISPLAY");
    XrdpChannelLibrary library;
    int error = 0;
    EXPECT_EQ(library.Open("ZRQL", &error), nullptr);
    setenv("DISPLAY", ":4711", 1);
    EXPECT_EQ(library.Open("ZRQL", &error), nullptr);
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

} // namespace
