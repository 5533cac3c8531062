#pragma once
// Runs another program by its absolute path with an argument vector, never
// through a shell, and waits for it within a time limit. The child reads
// nothing (standard input is /dev/null), writes to our standard output and
// error, and holds none of our other descriptors (they are close-on-exec).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace QLPLATFORM {

class CommandRunner {
public:
    explicit CommandRunner(std::chrono::milliseconds limit);

    // The program's exit status (0 to 255); nothing when it could not be
    // started, ended by a signal, or was still running at the limit (it is
    // killed then). The path must be absolute.
    std::optional<int> Run(const std::string& path, const std::vector<std::string>& args) const;

private:
    std::chrono::milliseconds m_limit;
};

} // namespace QLPLATFORM
