#include "base/large_block.h"

#include <new>
#include <sys/mman.h>

namespace vorlgl {

namespace {

constexpr size_t cMappedFrom = size_t{2} << 20;

} // namespace

void TLargeBlockFree::operator()(uint8_t* ABlock) const {
    if (MappedBytes > 0)
        munmap(ABlock, MappedBytes);
    else
        delete[] ABlock;
}

TLargeBlock AllocateLargeBlock(size_t ABytes) {
    if (ABytes < cMappedFrom)
        return TLargeBlock(new uint8_t[ABytes]);
    // Ordinary pages, not transparent huge ones: where a virtual machine hands free memory back to its
    // host in 2 MiB blocks, a fresh huge page is one the host must back again, about 2 ms per MiB on
    // first touch against 0.3 ms for small pages (a 7680x4320 capture's scaled copy is 256 MiB).
    void* mapped = mmap(nullptr, ABytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return TLargeBlock(static_cast<uint8_t*>(mapped), TLargeBlockFree{ABytes});
}

} // namespace vorlgl
