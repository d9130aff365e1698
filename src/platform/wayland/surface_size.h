#pragma once
// The sizes the backend takes from the compositor (output modes and scales, the sizes it configures
// a window to, the capture buffer it describes), checked before anything is computed from them: a
// faulty compositor's numbers must neither overflow the arithmetic nor make us map or read more
// memory than a screen holds.

#include <cstddef>
#include <cstdint>

namespace vorlgl {

/// The longest side in pixels of an output, a window or a buffer: larger than any screen made, and
/// a square of it at four bytes a pixel still fits wl_shm's 32-bit sizes.
constexpr int64_t MaxSurfaceSide = 16384;
/// The largest output scale taken; a larger one is ignored (taken as 1).
constexpr int MaxOutputScale = 8;

/// Whether APixels is a usable side of a surface: 1 to MaxSurfaceSide.
constexpr bool IsSurfaceSide(int64_t APixels) {
    return APixels >= 1 && APixels <= MaxSurfaceSide;
}

/// The scale an output's announced factor stands for: AFactor when 1 to MaxOutputScale, else 1.
constexpr int OutputScaleOf(int64_t AFactor) {
    return AFactor >= 1 && AFactor <= MaxOutputScale ? static_cast<int>(AFactor) : 1;
}

/// A configured side in pixels: AUnits surface units at AScale when the product is a usable side,
/// else AOtherwise (0 means the client chooses; a negative or absurd size is treated as that too).
constexpr int ConfiguredSide(int64_t AUnits, int AScale, int AOtherwise) {
    const int64_t pixels = AUnits * OutputScaleOf(AScale);
    return IsSurfaceSide(pixels) ? static_cast<int>(pixels) : AOtherwise;
}

/// The bytes of a buffer of 4-byte pixels, AWidth x AHeight with AStride bytes a row; 0 when the
/// layout cannot be read safely: a side that is not usable, a row shorter than its pixels, or more
/// bytes than wl_shm can describe.
size_t ShmBufferBytes(int64_t AWidth, int64_t AHeight, int64_t AStride);

} // namespace vorlgl
