#include "platform/wayland/surface_size.h"

#include <limits>

namespace vorlgl {

size_t ShmBufferBytes(int64_t AWidth, int64_t AHeight, int64_t AStride) {
    if (!IsSurfaceSide(AWidth) || !IsSurfaceSide(AHeight) || AStride < 4 * AWidth)
        return 0;
    // Both sides are small by now: the product only overflows when the stride is absurd.
    constexpr int64_t most = std::numeric_limits<int32_t>::max();
    if (AStride > most / AHeight)
        return 0;
    return static_cast<size_t>(AStride * AHeight);
}

} // namespace vorlgl
