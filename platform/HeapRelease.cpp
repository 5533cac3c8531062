#include "platform/HeapRelease.h"

#include <malloc.h>

namespace QLPLATFORM {

namespace {

// More than the slices that one busy relay has in flight at once, and little
// enough that an arena's top left above it is handed back by the next free.
constexpr int kTrimThreshold = 2 << 20;

// Two arenas: a relay allocates a few slices per chunk, each a short hold of
// an arena's lock, so sharing the arenas costs little; and at most one top
// below the threshold besides the main arena's outlives the relays.
constexpr int kArenas = 2;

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
