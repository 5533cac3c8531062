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

// A sanitizer's own allocator serves every block of a sanitized build: glibc's
// heap then holds nothing of ours, and trimming it while the sanitizer's
// threads start up has crashed inside malloc_trim.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif
#else
constexpr bool kGlibcHeap = true;
#endif

} // namespace

void HeapRelease::Configure()
{
    if (kGlibcHeap) {
        mallopt(M_ARENA_MAX, kArenas);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    }
}

void HeapRelease::ReturnFreed()
{
    if (kGlibcHeap) {
        malloc_trim(0);
    }
}

} // namespace QLPLATFORM
