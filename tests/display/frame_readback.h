#pragma once
// Reading back what a display test drew: the colour buffer of the current context as RGB pixels.

#include "gl/gl_api.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlgl::testing {

/// Red, green and blue of one pixel, 0 to 255.
using TPixel = std::array<int, 3>;

/// A colour buffer read back; row 0 is the bottom row, as OpenGL counts.
struct TFrame {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;

    bool Contains(int AX, int AY) const { return AX >= 0 && AY >= 0 && AX < Width && AY < Height; }
    TPixel At(int AX, int AY) const {
        const size_t i = (static_cast<size_t>(AY) * static_cast<size_t>(Width) + static_cast<size_t>(AX)) * 3;
        return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
    }
};

/// The bottom-left AWidth x AHeight pixels of the current context's back buffer.
inline TFrame ReadBackBuffer(int AWidth, int AHeight) {
    TFrame frame{AWidth, AHeight, std::vector<uint8_t>(static_cast<size_t>(AWidth) * AHeight * 3)};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, AWidth, AHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.Rgb.data());
    return frame;
}

} // namespace vorlgl::testing
