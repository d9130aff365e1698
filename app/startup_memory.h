#pragma once
// Memory for start-up: it moves several screen-sized pictures (the capture, the file hand-off, the RGBA
// conversion, the driver's texture), each a fresh block that is touched page by page. The scaled copy
// for an upload takes a mapping of its own (base/large_block.h).

namespace vorlgl {

/// Until ReleaseStartupMemory, large blocks come from the heap instead of separate mappings and freed
/// blocks stay there for the next picture, whose pages are then already touched.
void PrepareStartupMemory();

/// Returns what start-up freed to the system and sets the allocator for the frames: blocks of up to
/// 8 MiB freed and taken again each frame stay in the heap; once, after the first frame.
void ReleaseStartupMemory();

} // namespace vorlgl
