// The allocator's settings once start-up is over (needs no display; the application library is linked
// into this test program only). Each frame the driver frees blocks and takes them again: they must come
// back from the heap, not as fresh pages from the system.

#include "startup_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace vorlgl {
namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A frame's worth of blocks: taken, written, freed.
void Frame(int ACount, size_t ASize) {
    std::vector<void*> blocks;
    for (int i = 0; i < ACount; ++i) {
        void* block = std::malloc(ASize);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, ASize);
        // The compiler may not drop the block as unused.
        asm volatile("" : : "r"(block) : "memory");
        blocks.push_back(block);
    }
    for (void* block : blocks)
        std::free(block);
}

TEST(StartupMemory, BlocksFreedAndTakenAgainEachFrameNeedNoFreshPagesAfterStartUp) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ignores the allocator settings";
#endif
    PrepareStartupMemory();
    ReleaseStartupMemory();
    struct TCase {
        int Count;
        size_t Size;
    };
    // Single blocks of several sizes up to a few MiB, then the driver's per-frame blocks (64 KiB pieces
    // of a frame's work, growing the heap's top).
    for (const TCase& c : {TCase{1, 256 << 10}, TCase{1, 1 << 20}, TCase{1, 6 << 20}, TCase{60, 64 << 10}}) {
        Frame(c.Count, c.Size); // the first frame may take fresh pages
        const long before = MinorFaults();
        for (int frame = 0; frame < 5; ++frame)
            Frame(c.Count, c.Size);
        EXPECT_EQ(MinorFaults() - before, 0) << c.Count << " blocks of " << c.Size << " bytes";
    }
}

} // namespace
} // namespace vorlgl
