/*
 * Backs a wl_buffer with an anonymous memory file, mapped here and passed to the compositor by
 * descriptor; fields are filled only after the mapping succeeds, so a failed Make leaves the
 * struct empty.
 */
#include "platform/wayland/shm_buffer.h"

#include "platform/wayland/surface_size.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vorlgl {

bool TShmBuffer::Make(wl_shm* AShm, int AWidth, int AHeight, int AStride, uint32_t AFormat) {
    Release();
    // 1920 x 1080 at stride 7680 gives 8294400 bytes; stride 7679 gives 0.
    const size_t size = ShmBufferBytes(AWidth, AHeight, AStride);
    if (size == 0)
        return false;
    const int fd = memfd_create("vorlgl", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(AShm, fd, static_cast<int32_t>(size));
    Buffer = wl_shm_pool_create_buffer(pool, 0, AWidth, AHeight, AStride, AFormat);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when
    // queuing the request.
    wl_shm_pool_destroy(pool);
    close(fd);
    Data = data;
    Size = size;
    Width = AWidth;
    Height = AHeight;
    return true;
}

void TShmBuffer::Release() {
    if (Buffer)
        wl_buffer_destroy(Buffer);
    if (Data)
        munmap(Data, Size);
    // Cleared so that a repeated Release, as from the destructor, frees nothing twice.
    Buffer = nullptr;
    Data = nullptr;
    Size = 0;
    Width = Height = 0;
}

} // namespace vorlgl
