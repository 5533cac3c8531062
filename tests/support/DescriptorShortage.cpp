#include "tests/support/DescriptorShortage.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace QLTEST {

namespace {

int HighestOpenDescriptor()
{
    int highest = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    return highest;
}

} // namespace

DescriptorShortage::DescriptorShortage(std::size_t spare)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    m_softLimit = limit.rlim_cur;
    // The listing's own descriptor counts too, so the highest is read once it is closed.
    const int highest = HighestOpenDescriptor();
    limit.rlim_cur = static_cast<rlim_t>(highest) + 1;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
    for (;;) {
        QLPLATFORM::UniqueFd taken(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!taken.IsValid()) {
            break;
        }
        m_taken.push_back(std::move(taken));
    }
    for (std::size_t i = 0; i < spare; ++i) {
        Free();
    }
}

DescriptorShortage::~DescriptorShortage()
{
    m_taken.clear();
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_softLimit);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

void DescriptorShortage::Free()
{
    if (m_taken.empty()) {
        throw std::runtime_error("no descriptor left to give back");
    }
    m_taken.pop_back();
}

} // namespace QLTEST
