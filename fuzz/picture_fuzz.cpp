// Fuzzes the BMP reader and the stored picture data reader ("Picture.Data"): any bytes either load or
// fail with EInvalidGraphic, never out of bounds and never leaking; what loads is written back byte
// for byte and can be drawn.

#include "base/exceptions.h"
#include "texture/bitmap.h"
#include "texture/bitmap32.h"
#include "texture/picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace vorlgl;

namespace {

// Draws the graphic onto a small canvas and converts it to RGBA: walks the pixel access of every
// depth, and decodes a JPEG.
// Large JPEGs are left undecoded to keep the runs fast; their headers were still read.
void Exercise(const TGraphic& AGraphic) {
    if (int64_t(AGraphic.Width()) * AGraphic.Height() > (int64_t(1) << 20))
        return;
    TBitmap canvas;
    canvas.SetSize(16, 16);
    try {
        AGraphic.Draw(canvas, TRect{-3, -2, 13, 17});
        // The conversion a texture makes before its upload, and every alpha treatment.
        TGLBitmap32 rgba;
        rgba.Assign(const_cast<TGraphic*>(&AGraphic));
        if (rgba.DataSize() != rgba.Width() * rgba.Height() * 4 || rgba.Width() % 4 != 0)
            std::abort();
        for (int alpha = 0; alpha <= static_cast<int>(TGLTextureImageAlpha::tiaTopLeftPointColorTransparent);
             ++alpha)
            ApplyImageAlpha(rgba, static_cast<TGLTextureImageAlpha>(alpha));
    } catch (const EInvalidGraphic&) {
        // Corrupt JPEG pixels are reported at the first drawing.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::vector<uint8_t> input(AData, AData + ASize);

    // The bytes as a BMP file.
    TBitmap bitmap;
    bool loaded = true;
    try {
        bitmap.LoadFromMemory(AData, ASize);
    } catch (const EInvalidGraphic&) {
        loaded = false;
    }
    if (loaded) {
        if (bitmap.SaveToMemory() != input)
            std::abort();
        Exercise(bitmap);
    }

    // The bytes as stored picture data.
    TPicture picture;
    try {
        picture.ReadData(AData, ASize);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (const TGraphic* graphic = picture.Graphic()) {
        // Written back, the data is the prefix that was read: name, 32-bit length, file image.
        const std::vector<uint8_t> written = picture.WriteData();
        if (written.size() > ASize || !std::equal(written.begin(), written.end(), AData))
            std::abort();
        Exercise(*graphic);
    } else if (picture.WriteData() != std::vector<uint8_t>{0}) {
        std::abort();
    }
    return 0;
}
