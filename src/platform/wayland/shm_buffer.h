#pragma once
// A wl_buffer over shared memory of our own: the black backgrounds of windows and the buffer the
// compositor copies the desktop into. Owns the buffer object and the mapping and releases both.

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>

namespace vorlgl {

/// A wl_buffer over a memfd mapping of our own; released together with the mapping.
struct TShmBuffer {
    wl_buffer* Buffer = nullptr;
    void* Data = nullptr;
    size_t Size = 0;
    int Width = 0;
    int Height = 0;

    TShmBuffer() = default;
    TShmBuffer(const TShmBuffer&) = delete;
    TShmBuffer& operator=(const TShmBuffer&) = delete;
    ~TShmBuffer() { Release(); }

    /// Replaces what it held by AWidth x AHeight pixels of AFormat (4 bytes each), AStride bytes a
    /// row; false (and empty) for a layout ShmBufferBytes refuses or when the memory cannot be had.
    bool Make(wl_shm* AShm, int AWidth, int AHeight, int AStride, uint32_t AFormat);
    void Release();
};

} // namespace vorlgl
