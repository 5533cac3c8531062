#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace QLTEST {

// A system tool run to its end, with what it wrote to its standard output and
// standard error, in the order written.
struct ProgramRun {
    int status = -1; // the exit status; -1 when it did not end by itself within a minute
    std::string output;

    // The tool of that name in $PATH, then in /usr/bin and /bin; none when missing.
    static std::optional<std::filesystem::path> Find(const std::string& name);
    // Runs it with the arguments and an empty standard input; throws when it cannot start.
    static ProgramRun Of(const std::filesystem::path& program, const std::vector<std::string>& args);
};

} // namespace QLTEST
