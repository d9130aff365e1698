#include "platform/wayland/captured_rows.h"

#include "texture/bitmap.h"

namespace vorlgl {

void CopyCapturedRows(const uint8_t* AData, size_t AStride, int AWidth, int AHeight, bool ARedFirst,
                      bool ABottomUp, TBitmap& ABitmap) {
    // The same layout as an X server's 24-bit pixels: blue, green, red and an unused byte.
    ABitmap.SetPixelFormat(TPixelFormat::pf32bit);
    ABitmap.SetSize(AWidth, AHeight);
    for (int row = 0; row < AHeight; ++row) {
        const int source = ABottomUp ? AHeight - 1 - row : row;
        const uint8_t* from = AData + size_t(source) * AStride;
        uint8_t* to = ABitmap.WritableScanLine(row);
        for (int col = 0; col < AWidth; ++col, from += 4, to += 4) {
            to[0] = ARedFirst ? from[2] : from[0];
            to[1] = from[1];
            to[2] = ARedFirst ? from[0] : from[2];
            to[3] = 0;
        }
    }
    ABitmap.Changed();
}

} // namespace vorlgl
