#pragma once
#include <cstddef>

namespace QLTEST {

// While it lives, every allocation through operator new of at least `fromBytes` bytes
// on the calling thread throws std::bad_alloc, so that the handlers for memory
// exhaustion can be driven. Using it puts a counting operator new into the test program.
class AllocationFailure {
public:
    explicit AllocationFailure(std::size_t fromBytes);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;
};

} // namespace QLTEST
