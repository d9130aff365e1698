#include "base/large_block.h"

#include <new>
#include <sys/mman.h>

namespace vorlgl {

namespace {

constexpr size_t cHugePage = size_t{2} << 20;

} // namespace

void TLargeBlockFree::operator()(uint8_t* ABlock) const {
    if (MappedBytes > 0)
        munmap(ABlock, MappedBytes);
    else
        delete[] ABlock;
}

TLargeBlock AllocateLargeBlock(size_t ABytes) {
    if (ABytes < cHugePage)
        return TLargeBlock(new uint8_t[ABytes]);
    // Huge pages need 2 MiB boundaries: a 2 MiB larger mapping, cut to an aligned one.
    const size_t bytes = (ABytes + cHugePage - 1) & ~(cHugePage - 1);
    void* mapped =
        mmap(nullptr, bytes + cHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + cHugePage - 1) & ~(cHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const size_t tail = cHugePage - (aligned - start); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    // Only a hint: without huge pages the block is an ordinary mapping.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return TLargeBlock(reinterpret_cast<uint8_t*>(aligned), TLargeBlockFree{bytes});
}

} // namespace vorlgl
