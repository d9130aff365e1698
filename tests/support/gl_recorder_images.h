#pragma once
// Images in client memory as the recorder reads them: bytes per pixel by format and type, rows under
// the pixel-store alignment, and where each image-taking function holds its image's arguments.

#include <cstddef>

namespace vorlgl::recording {

/// Layout of an image in client memory under a row alignment; all zero when the format is unknown.
struct TImageLayout {
    size_t PixelBytes = 0;
    size_t RowBytes = 0;
    size_t Stride = 0;
    size_t Total = 0;
};

/// The layout of an AWidth x AHeight image of AFormat and AType with rows aligned to AAlignment bytes.
TImageLayout Layout(long AWidth, long AHeight, unsigned AFormat, unsigned AType, int AAlignment);

/// Where the size, format, type and data of an image argument sit, per function.
struct TImageArgs {
    int Width, Height, Format, Type, Data; // Height -1: one row
};

/// The image arguments of entry AEntry; false when it takes no image.
bool ImageArgs(int AEntry, TImageArgs& AArgs);

} // namespace vorlgl::recording
