#pragma once
// How the process's heap gives memory back to the system. glibc's allocator,
// left to itself, hands the top of its heap back after every free that leaves
// more than 128 KiB there and takes it again on the next allocation: for a
// relay, whose gRPC reads allocate and free 64 KiB slices all the time, that
// is a page fault per page relayed and a TLB flush on every core per trim. It
// also opens an arena for nearly every thread that allocates (up to eight per
// core), each relay's threads fault in pages of arenas of their own, and the
// top of an arena other than the main one stays resident after its threads
// have ended, since a trim reaches only the main arena's top. So the process
// allocates from the main arena alone with a threshold of a few MiB, and what
// it keeps is handed back when a relay has ended.

namespace QLPLATFORM {

class HeapRelease {
public:
    // At start-up, before the threads. Fixing the threshold also fixes the
    // size from which blocks are mapped on their own (128 KiB), so that large
    // blocks such as the relay's buffers go back to the system as soon as they
    // are freed.
    static void Configure();
    // Hands the free memory of the heap back to the system: called once the
    // threads that used it have ended.
    static void ReturnFreed();
};

} // namespace QLPLATFORM
