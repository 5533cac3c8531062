#include "tests/support/AllocationFailure.h"

#include <cstdlib>
#include <new>

namespace {

// 0: no allocation fails.
thread_local std::size_t t_failFrom = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (t_failFrom != 0 && size >= t_failFrom) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace QLTEST {

AllocationFailure::AllocationFailure(std::size_t fromBytes)
{
    t_failFrom = fromBytes;
}

AllocationFailure::~AllocationFailure()
{
    t_failFrom = 0;
}

} // namespace QLTEST
