#include "tests/support/FileContent.h"

#include <fstream>
#include <iterator>

namespace QLTEST {

std::string FileContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace QLTEST
