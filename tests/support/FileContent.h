#pragma once
#include <filesystem>
#include <string>

namespace QLTEST {

// A file's bytes as they are on disk; empty when it cannot be read.
std::string FileContent(const std::filesystem::path& path);

} // namespace QLTEST
