#include "startup_memory.h"

#include "texture/bitmap32.h"

#include <malloc.h>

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

} // namespace

void PrepareStartupMemory() {
    // The heap stays on ordinary pages: the driver's textures come from it too, and on a virtual machine
    // that hands free memory back to its host in 2 MiB blocks a fresh huge page is one the host must back
    // again, measured at about 2 ms per MiB on first touch against 0.3 ms for small pages (the first
    // frame at 3840x2160 came about 100 ms later with the heap on huge pages).
    mallopt(M_MMAP_THRESHOLD, cLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, cStartupHeap);
    mallopt(M_TOP_PAD, cStartupHeap);
}

void ReleaseStartupMemory() {
    // The pictures are uploaded: no further one will reuse the last scaling.
    ReleaseLastScaledImage();
    mallopt(M_TOP_PAD, 0);
    mallopt(M_TRIM_THRESHOLD, cSteadyTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, cSteadyMmapThreshold);
    malloc_trim(0);
}

} // namespace vorlgl
