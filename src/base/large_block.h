#pragma once
// Memory for one large picture: a mapping of its own, handed back to the system when freed.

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
