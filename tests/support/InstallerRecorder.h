#pragma once
// A stand-in installer: a small shell script that, when run, writes the
// argument vector it was started with ($0 first, one per line) to a marker
// file, whole or not at all.

#include <filesystem>
#include <string>
#include <vector>

namespace QLTEST {

class InstallerRecorder {
public:
    explicit InstallerRecorder(std::filesystem::path marker);

    // The installer's bytes.
    std::string Script() const;
    // Whether it has run (the marker is there now).
    bool Ran() const;
    // The vector it ran with, once the marker is there; empty after a long bound.
    std::vector<std::string> WaitForRun() const;

private:
    std::filesystem::path m_marker;
};

} // namespace QLTEST
