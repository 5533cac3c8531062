#include "platform/HeapRelease.h"

#include <malloc.h>

namespace QLPLATFORM {

namespace {

// More than the slices that the busy relays have in flight at once.
constexpr int kTrimThreshold = 8 << 20;

// The main arena only: the one whose top a trim hands back. A relay allocates
// a few slices per chunk, each a short hold of the arena's lock, and the
// per-thread caches serve the small blocks without it.
constexpr int kArenas = 1;

} // namespace

void HeapRelease::Configure()
{
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

void HeapRelease::ReturnFreed()
{
    malloc_trim(0);
}

} // namespace QLPLATFORM
