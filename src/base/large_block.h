#pragma once
// Memory for one large picture: a mapping of its own on transparent huge pages where the system offers
// them on request (one page fault per 2 MiB instead of per 4 KiB), handed back to the system when freed.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorlgl {

/// Frees what AllocateLargeBlock gave: unmaps a mapping, deletes a small block.
struct TLargeBlockFree {
    size_t MappedBytes = 0; // 0 for a block from operator new[]
    void operator()(uint8_t* ABlock) const;
};

using TLargeBlock = std::unique_ptr<uint8_t[], TLargeBlockFree>;

/// ABytes of uninitialised memory: from 2 MiB up a mapping of its own, below that from the heap. Throws
/// std::bad_alloc when the system has none.
TLargeBlock AllocateLargeBlock(size_t ABytes);

} // namespace vorlgl
