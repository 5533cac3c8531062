#include "platform/HeapRelease.h"

#include <malloc.h>

namespace QLPLATFORM {

namespace {

// More than the slices that one busy relay has in flight at once.
constexpr int kTrimThreshold = 8 << 20;

} // namespace

void HeapRelease::Configure()
{
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void HeapRelease::ReturnFreed()
{
    malloc_trim(0);
}

} // namespace QLPLATFORM
