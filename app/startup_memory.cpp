#include "startup_memory.h"

#include "texture/bitmap32.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vorlgl {

namespace {

// Room the heap grows by at once, enough for every picture of start-up; address space until touched.
constexpr int cStartupHeap = 256 << 20;
// The largest block still taken from the heap (the allocator accepts up to 32 MiB): a 2048 x 2048 texture.
constexpr int cLargestHeapBlock = 32 << 20;
// After start-up. Setting any threshold turns glibc's own adjustment off for good, and its defaults
// (128 KiB) would then send every frame's larger blocks (the driver's per-frame buffers) back to the
// system, to come back as fresh pages the next frame. These are where glibc's adjustment settles after
// freeing blocks of up to 8 MiB: the threshold follows the largest block freed, trimming twice that.
constexpr int cSteadyMmapThreshold = 8 << 20;
constexpr int cSteadyTrimThreshold = 2 * cSteadyMmapThreshold;

// The part of the heap marked for huge pages.
uintptr_t GHugeFrom = 0;
uintptr_t GHugeTo = 0;

} // namespace

void PrepareStartupMemory() {
    mallopt(M_MMAP_THRESHOLD, cLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, cStartupHeap);
    mallopt(M_TOP_PAD, cStartupHeap);
    // The first block past the heap's end grows it by the whole room; the room is then marked for huge
    // pages (the heap is one mapping only up to the next growth, so the marking must come first).
    void* probe = std::malloc(1 << 20);
    if (!probe)
        return;
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(probe) & ~(pageSize - 1);
    const auto to = reinterpret_cast<uintptr_t>(sbrk(0));
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0) {
        GHugeFrom = from;
        GHugeTo = to;
    }
    std::free(probe);
}

void ReleaseStartupMemory() {
    // The pictures are uploaded: no further one will reuse the last scaling.
    ReleaseLastScaledImage();
    // No more huge pages: the kernel would otherwise go on gathering small pieces of the heap into them.
    // The heap may have shrunk below the marked range since: only what is still mapped.
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t to = std::min(GHugeTo, reinterpret_cast<uintptr_t>(sbrk(0)) & ~(pageSize - 1));
    if (to > GHugeFrom)
        madvise(reinterpret_cast<void*>(GHugeFrom), to - GHugeFrom, MADV_NOHUGEPAGE);
    GHugeFrom = GHugeTo = 0;
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, cSteadyTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, cSteadyMmapThreshold);
    malloc_trim(0);
}

} // namespace vorlgl
